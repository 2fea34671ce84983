/*
 * Computes where a too-long message is cut: at `maximum`, stepping back over at most three UTF-8
 * continuation bytes so no character is split.
 */
#include "engine/reception/cut_mark.h"

namespace trevalon {

std::size_t CutLength(std::string_view text, std::size_t maximum) {
    std::size_t kept = maximum;
    while (kept > 0 && maximum - kept < 3 &&
           (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) {
        --kept;
    }
    return kept;
}

}  // namespace trevalon
