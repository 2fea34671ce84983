#pragma once

// The number of files the process may open (RLIMIT_NOFILE).

#include <cstdint>

namespace trevalon::platform {

// Raises the soft limit towards `wanted`, as far as the hard limit allows, and never lowers it.
// Returns the soft limit in force afterwards.
std::uint64_t RaiseOpenFileLimit(std::uint64_t wanted);

}  // namespace trevalon::platform
