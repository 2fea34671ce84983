#pragma once

// The walk over a spool file a former run left: its whole records, and the damaged stretches
// between them, each skipped by finding the next whole record.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace trevalon {

// Bytes [begin, end) of the file.
struct SpoolStretch {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

struct SpoolScan {
    // Runs of whole records, in file order.
    std::vector<SpoolStretch> whole;
    // The stretches no whole record begins in, in file order; the last may be a cut-off tail.
    std::vector<SpoolStretch> damaged;
    std::uint64_t records = 0;
    // Whether a record or a damaged stretch begins at the first row's offset (or the file ends
    // there), and how many whole records lie before it.
    bool firstRowFound = false;
    std::uint64_t recordsBeforeFirst = 0;
};

// `length` bytes from `offset` on, fewer where the file ends.
using SpoolBytes = std::function<std::string(std::uint64_t offset, std::size_t length)>;

// Walks the records from `begin` up to `end`. A record that is not whole is taken to end where
// its length says when a whole record begins there (a flipped byte in its texts); otherwise
// every later offset is tried until a whole record begins.
SpoolScan ScanSpool(const SpoolBytes& read, std::uint64_t begin, std::uint64_t end,
                    std::uint64_t firstRow);

}  // namespace trevalon
