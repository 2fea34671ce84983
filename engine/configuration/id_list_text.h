#pragma once

// A list of identifiers as a column keeps it: comma-separated, in the list's order.

#include <string>
#include <string_view>
#include <vector>

namespace trevalon {

std::string IdListText(const std::vector<int>& ids);
// What is no positive number is left out.
std::vector<int> IdListOf(std::string_view text);

}  // namespace trevalon
