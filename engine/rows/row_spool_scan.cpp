#include "engine/rows/row_spool_scan.h"

#include <algorithm>
#include <string_view>

#include "engine/rows/row_spool.h"

namespace trevalon {
namespace {

constexpr std::size_t kWindowBytes = 1024 * 1024;

// A part of the file in memory, read anew only when a record reaches past it.
class SpoolWindow {
  public:
    SpoolWindow(const SpoolBytes& read, std::uint64_t end) : read_(read), end_(end) {}

    // The bytes from `offset` on: at least `length` of them unless the file ends first.
    std::string_view At(std::uint64_t offset, std::size_t length) {
        const std::uint64_t want = std::min<std::uint64_t>(offset + length, end_);
        if (offset < at_ || want > at_ + bytes_.size()) {
            // Twice what is asked, so that trying each following offset seldom reads again.
            const std::uint64_t size =
                std::min<std::uint64_t>(std::max(kWindowBytes, 2 * length), end_ - offset);
            bytes_ = read_(offset, static_cast<std::size_t>(size));
            at_ = offset;
        }
        return std::string_view(bytes_).substr(offset - at_);
    }

  private:
    const SpoolBytes& read_;
    std::uint64_t end_;
    std::uint64_t at_ = 0;
    std::string bytes_;
};

// The size of the whole record at `offset`, or 0.
std::size_t WholeRecordAt(SpoolWindow& window, std::uint64_t offset) {
    const std::size_t claimed = SpoolRecordClaim(window.At(offset, kSpoolRecordHead));
    HeldRow row;
    std::size_t size = 0;
    const std::string_view bytes = window.At(offset, std::max(claimed, kSpoolRecordHead));
    return DecodeSpoolRecord(bytes, row, size) == SpoolRecordState::kWhole ? size : 0;
}

std::uint64_t NextWholeRecord(SpoolWindow& window, std::uint64_t broken, std::uint64_t end) {
    const std::size_t claimed = SpoolRecordClaim(window.At(broken, kSpoolRecordHead));
    if (claimed > 0 && broken + claimed < end && WholeRecordAt(window, broken + claimed) > 0) {
        return broken + claimed;
    }
    for (std::uint64_t offset = broken + 1; offset + kSpoolRecordHead <= end; ++offset) {
        if (WholeRecordAt(window, offset) > 0) {
            return offset;
        }
    }
    return end;
}

}  // namespace

SpoolScan ScanSpool(const SpoolBytes& read, std::uint64_t begin, std::uint64_t end,
                    std::uint64_t firstRow) {
    SpoolWindow window(read, end);
    SpoolScan scan;
    for (std::uint64_t offset = begin;;) {
        if (offset == firstRow) {
            scan.firstRowFound = true;
            scan.recordsBeforeFirst = scan.records;
        }
        if (offset >= end) {
            break;
        }
        const std::size_t size = WholeRecordAt(window, offset);
        if (size == 0) {
            const std::uint64_t next = NextWholeRecord(window, offset, end);
            scan.damaged.push_back({offset, next});
            offset = next;
            continue;
        }
        if (!scan.whole.empty() && scan.whole.back().end == offset) {
            scan.whole.back().end += size;
        } else {
            scan.whole.push_back({offset, offset + size});
        }
        ++scan.records;
        offset += size;
    }
    return scan;
}

}  // namespace trevalon
