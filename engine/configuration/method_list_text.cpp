/*
 * Converts a set of alarm methods to and from a comma-separated list of their type names.
 */
#include "engine/configuration/method_list_text.h"

#include <algorithm>

namespace trevalon {

std::string MethodListText(AlarmMethodSet methods) {
    std::string text;
    for (const AlarmMethodKind method : kAlarmMethodKinds) {
        if (methods.Has(method)) {
            // The comma goes only between names, so {a, b} gives "a,b" and a single method has no
            // comma.
            text += (text.empty() ? "" : ",") + std::string(AlarmMethodType(method));
        }
    }
    return text;
}

AlarmMethodSet MethodListOf(std::string_view text) {
    AlarmMethodSet methods;
    while (true) {
        // find returns npos on the last piece, and min clamps it to the size: for "a,b", end is 1,
        // the rest is "b", then end equals its size and the loop returns.
        const std::size_t end = std::min(text.find(','), text.size());
        const std::string_view name = text.substr(0, end);
        for (const AlarmMethodKind method : kAlarmMethodKinds) {
            // Each piece is compared with every kind's type, so a piece that matches none adds
            // nothing.
            if (AlarmMethodType(method) == name) {
                methods.Set(method);
            }
        }
        if (end == text.size()) {
            return methods;
        }
        text.remove_prefix(end + 1);
    }
}

}  // namespace trevalon
