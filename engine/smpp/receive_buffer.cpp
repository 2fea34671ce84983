/*
 * Keeps received bytes at the front of a fixed array. Callers either fill FreeArea and then
 * Commit, or call Append; they take bytes from the front, and the remainder shifts down.
 */
#include "engine/smpp/receive_buffer.h"

#include <algorithm>
#include <cstring>

namespace trevalon {

void ReceiveBuffer::Commit(int count) {
    // Clamped, so a negative count adds nothing and bytesRead_ never passes kCapacity.
    bytesRead_ += std::clamp(count, 0, FreeSpace());
}

int ReceiveBuffer::Append(const std::uint8_t* data, int count) {
    const int taken = std::clamp(count, 0, FreeSpace());
    if (taken > 0) {
        std::memcpy(FreeArea(), data, static_cast<std::size_t>(taken));
        bytesRead_ += taken;
    }
    return taken;
}

int ReceiveBuffer::PeekData(void* destination, int n) const {
    const int count = std::clamp(n, 0, bytesRead_);
    if (count > 0) {
        std::memcpy(destination, bytes_.data(), static_cast<std::size_t>(count));
    }
    return count;
}

int ReceiveBuffer::ReceiveData(void* destination, int n) {
    const int count = PeekData(destination, n);
    // memmove, because source and destination overlap whenever bytes remain.
    std::memmove(bytes_.data(), bytes_.data() + count,
                 static_cast<std::size_t>(bytesRead_ - count));
    bytesRead_ -= count;
    return count;
}

}  // namespace trevalon
