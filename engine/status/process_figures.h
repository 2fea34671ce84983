#pragma once

// What the kernel says of this process: resident memory and open files.

#include <cstdint>

namespace trevalon {

struct ProcessFigures {
    std::uint64_t residentBytes = 0;
    std::uint64_t openFiles = 0;
};

ProcessFigures ReadProcessFigures();

}  // namespace trevalon
