#pragma once

// A set of alarm methods as a column keeps it: their types, comma-separated, in method order.

#include <string>
#include <string_view>

#include "engine/model/alarm_method_kind.h"

namespace trevalon {

std::string MethodListText(AlarmMethodSet methods);
// Unknown types are left out.
AlarmMethodSet MethodListOf(std::string_view text);

}  // namespace trevalon
