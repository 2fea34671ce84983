/*
 * Keeps held rows in an append-only spool file: a header holding a magic text and the offset of
 * the first row not yet stored, followed by records that each carry a payload length, a CRC-32 of
 * the payload and six length-prefixed texts plus an optional batch ticket. Append writes at the
 * write offset, Peek decodes rows from the read offset and remembers their sizes, and Consume
 * moves the read offset past the stored ones and rewrites the header, so Peek must come before
 * each Consume. Open scans a spool left by a former run, copies damaged stretches to a separate
 * file and cuts or rewrites them away. Rewrite builds a replacement file and renames it over the
 * spool, both to reclaim stored space and to put rows ahead of those still held.
 */
#include "engine/rows/row_spool.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/record_bytes.h"

namespace trevalon {
namespace {

// The six texts of a row; a payload is never shorter than their six 4-byte length prefixes, 24
// bytes for a row of empty texts.
constexpr std::size_t kFieldCount = 6;
// A ticket is the writer and the batch, 8 bytes each.
constexpr std::size_t kTicketSize = 16;
// Far above any row the receivers make; a larger length is a broken record, not a huge one.
constexpr std::uint32_t kMaxPayload = 64U * 1024U * 1024U;
// Bounds the bytes held in memory by one read while stretches are copied.
constexpr std::size_t kScanChunk = 1024 * 1024;

// This order is the order of the texts in every record; DecodeSpoolRecord lists the same fields in
// the same order, and both must change together.
std::array<const std::string*, kFieldCount> Fields(const HeldRow& row) {
    return {&row.statement, &row.time, &row.source, &row.facility, &row.severity, &row.message};
}

// Reads errno when it throws, so it must be called straight after the failing call, before
// anything else can change errno.
[[noreturn]] void ThrowSystemError(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Writes at an explicit offset and loops over short writes and interrupted calls, throwing on any
// other failure.
void WriteAll(int fd, std::string_view bytes, std::uint64_t offset, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t written =
            ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowSystemError("Cannot write the row spool " + path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
}

// Returns fewer than `length` bytes when the file ends first, and an empty string at or past its
// end.
std::string ReadAt(int fd, std::uint64_t offset, std::size_t length, const std::string& path) {
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got =
            ::pread(fd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowSystemError("Cannot read the row spool " + path);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

// Copies the stretch of `from` to `to` at `at` (ignored when `to` appends); returns the offset
// after it.
std::uint64_t CopyStretch(int from, const std::string& fromPath, const SpoolStretch& stretch,
                          int to, std::uint64_t at, const std::string& toPath) {
    for (std::uint64_t offset = stretch.begin; offset < stretch.end;) {
        const std::string chunk = ReadAt(
            from, offset,
            static_cast<std::size_t>(std::min<std::uint64_t>(kScanChunk, stretch.end - offset)),
            fromPath);
        // The file ended before the stretch did: the returned offset counts only what was copied.
        if (chunk.empty()) {
            break;
        }
        WriteAll(to, chunk, at, toPath);
        at += chunk.size();
        offset += chunk.size();
    }
    return at;
}

// Used with the offset of the first row still to store, so a restart resumes there.
std::string Header(std::uint64_t firstRow) {
    std::string header(RowSpool::kMagic);
    PutLittleEndian(header, firstRow, 8);
    return header;
}

}  // namespace

// The folder is joined as it is, so it must end with a separator.
std::string RowSpoolPath(const std::string& logFolder) {
    return logFolder + "spool/syslog_rows.spool";
}

// Estimates the memory a held row takes: the struct plus each text's buffer. A text with capacity
// up to 15 adds nothing, being counted inside the struct; a message with capacity 100 adds 101 for
// its terminator.
std::size_t HeldRowFootprint(const HeldRow& row) {
    std::size_t bytes = sizeof(HeldRow);
    for (const std::string* field : Fields(row)) {
        bytes += field->capacity() > 15 ? field->capacity() + 1 : 0;
    }
    return bytes;
}

std::string EncodeSpoolRecord(const HeldRow& row) {
    std::string payload;
    // Computed first so the payload is reserved once; the ticket adds its 4-byte prefix and 16
    // bytes.
    std::size_t length = row.inDoubt ? 4 + kTicketSize : 0;
    for (const std::string* field : Fields(row)) {
        length += 4 + field->size();
    }
    payload.reserve(length);
    for (const std::string* field : Fields(row)) {
        PutLittleEndian(payload, field->size(), 4);
        payload += *field;
    }
    // The ticket is written as a seventh text whose length prefix is 16, so a row with a ticket
    // has a payload 20 bytes longer.
    if (row.inDoubt) {
        PutLittleEndian(payload, kTicketSize, 4);
        PutLittleEndian(payload, row.inDoubt.writer, 8);
        PutLittleEndian(payload, row.inDoubt.batch, 8);
    }
    std::string record;
    record.reserve(kSpoolRecordHead + payload.size());
    PutLittleEndian(record, payload.size(), 4);
    PutLittleEndian(record, Crc32(payload), 4);
    record += payload;
    return record;
}

// The full size a record's head claims, or zero when the length cannot be a record: under 24 bytes
// or above kMaxPayload. Only the head is looked at.
std::size_t SpoolRecordClaim(std::string_view bytes) {
    if (bytes.size() < kSpoolRecordHead) {
        return 0;
    }
    const std::uint64_t length = GetLittleEndian(bytes, 4);
    return length > kMaxPayload || length < 4 * kFieldCount ? 0 : kSpoolRecordHead + length;
}

// Sets `row` and `size` only for kWhole; kIncomplete means the bytes end before the claimed
// record, kBroken that it cannot be one.
SpoolRecordState DecodeSpoolRecord(std::string_view bytes, HeldRow& row, std::size_t& size) {
    if (bytes.size() < kSpoolRecordHead) {
        return SpoolRecordState::kIncomplete;
    }
    const std::size_t claimed = SpoolRecordClaim(bytes);
    if (claimed == 0) {
        return SpoolRecordState::kBroken;
    }
    if (bytes.size() < claimed) {
        return SpoolRecordState::kIncomplete;
    }
    const std::uint64_t length = claimed - kSpoolRecordHead;
    std::string_view payload = bytes.substr(kSpoolRecordHead, length);
    // Kept whole for the CRC, since `payload` is consumed as the texts are read.
    const std::string_view checked = payload;
    HeldRow decoded;
    std::array<std::string*, kFieldCount> fields{&decoded.statement, &decoded.time,
                                                 &decoded.source,    &decoded.facility,
                                                 &decoded.severity,  &decoded.message};
    for (std::string* field : fields) {
        if (payload.size() < 4) {
            return SpoolRecordState::kBroken;
        }
        const std::uint64_t fieldLength = GetLittleEndian(payload, 4);
        payload.remove_prefix(4);
        if (fieldLength > payload.size()) {
            return SpoolRecordState::kBroken;
        }
        field->assign(payload.substr(0, fieldLength));
        payload.remove_prefix(fieldLength);
    }
    // After the six texts only an exact ticket may remain: 20 bytes, whose prefix says 16;
    // anything else is broken.
    if (!payload.empty()) {
        if (payload.size() != 4 + kTicketSize || GetLittleEndian(payload, 4) != kTicketSize) {
            return SpoolRecordState::kBroken;
        }
        decoded.inDoubt = {GetLittleEndian(payload.substr(4), 8),
                           GetLittleEndian(payload.substr(12), 8)};
        if (!decoded.inDoubt) {
            // Never written: a row in no batch in doubt has no seventh text.
            return SpoolRecordState::kBroken;
        }
    }
    // Checked last: the texts' lengths rule out most offsets that are no record's start faster.
    if (Crc32(checked) != GetLittleEndian(bytes.substr(4), 4)) {
        return SpoolRecordState::kBroken;
    }
    // A failed decode leaves the caller's row as it was.
    row = std::move(decoded);
    size = claimed;
    return SpoolRecordState::kWhole;
}

RowSpool::RowSpool(std::string path, std::uint64_t limitBytes)
    : path_(std::move(path)), limitBytes_(limitBytes) {}

RowSpool::~RowSpool() {
    Close();
}

// Can be called again; closing the descriptor also releases its lock.
void RowSpool::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Finds the rows a former run left, reporting their count, the damaged tail's bytes and the
// damaged records skipped.
RowSpool::Found RowSpool::Open() {
    Close();
    Found found;
    const std::filesystem::path file(path_);
    std::filesystem::create_directories(file.parent_path());
    // Created with owner-only access when absent, so a first run starts with an empty file.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        ThrowSystemError("Cannot open the row spool " + path_);
    }
    // The service and the manager of one installation never share it.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // Saved because close in Close may overwrite errno before it is thrown.
        const int error = errno;
        Close();
        errno = error;
        ThrowSystemError("The row spool " + path_ + " is in use by another program");
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        ThrowSystemError("Cannot read the row spool " + path_);
    }
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);
    const std::string header = ReadAt(fd_, 0, kHeaderSize, path_);
    // An empty file is a new spool: it gets a header and no rows.
    if (fileSize == 0) {
        Reset();
        return found;
    }
    if (header.size() < kHeaderSize || std::string_view(header).substr(0, 8) != kMagic) {
        // Not a spool: kept aside for a person to look at, never read as rows.
        KeepBroken({{0, fileSize}});
        found.brokenBytes = fileSize;
        Reset();
        return found;
    }
    const std::uint64_t firstRow = GetLittleEndian(std::string_view(header).substr(8), 8);
    // Walk every record, so that the offset of the first row is known to be a record's start.
    const SpoolScan scan =
        ScanSpool([this](std::uint64_t offset,
                         std::size_t length) { return ReadAt(fd_, offset, length, path_); },
                  kHeaderSize, fileSize, firstRow);
    // A first-row offset that is no record's start is not trusted: every row is stored again
    // rather than lost.
    const std::uint64_t from = scan.firstRowFound ? firstRow : kHeaderSize;
    // Only records at or after the first row count: with 10 found and 3 before it, 7 rows are
    // held.
    rows_ = scan.records - (scan.firstRowFound ? scan.recordsBeforeFirst : 0);
    readOffset_ = from;
    writeOffset_ = fileSize;
    // Every damaged stretch is copied aside before any is cut out of the spool.
    KeepBroken(scan.damaged);
    for (const SpoolStretch& damaged : scan.damaged) {
        // Damage reaching the end of the file is a torn tail: new records are written over its
        // start.
        if (damaged.end == fileSize) {
            found.brokenBytes = damaged.end - damaged.begin;
            writeOffset_ = damaged.begin;
        } else {
            ++found.skippedRecords;
            found.skippedBytes += damaged.end - damaged.begin;
        }
    }
    // Damaged records between whole ones cannot stay, since Peek reads records back to back and
    // cannot step over one.
    if (found.skippedRecords > 0) {
        // The rows not yet stored, without the damaged records between them.
        std::vector<SpoolStretch> kept;
        for (const SpoolStretch& whole : scan.whole) {
            if (whole.end > from) {
                // A whole stretch reaching back before the first row is cut to start at it, so
                // stored rows are not copied.
                kept.push_back({std::max(whole.begin, from), whole.end});
            }
        }
        Rewrite({}, kept);
    } else {
        // With only a tail damaged, the file is cut in place instead of copied.
        if (found.brokenBytes > 0 && ::ftruncate(fd_, static_cast<off_t>(writeOffset_)) != 0) {
            ThrowSystemError("Cannot cut the row spool " + path_);
        }
        // The header is rewritten so it names a real record's start.
        if (!scan.firstRowFound) {
            WriteHeader(readOffset_);
        }
    }
    found.rows = rows_;
    // A spool holding no rows is emptied, dropping the records already stored.
    if (rows_ == 0) {
        Reset();
    }
    return found;
}

// False, with nothing written, when the record would pass the limit and MakeRoom cannot free
// enough. The write is not synced here.
bool RowSpool::Append(const HeldRow& row) {
    const std::string record = EncodeSpoolRecord(row);
    if (writeOffset_ + record.size() > limitBytes_ && !MakeRoom(record.size())) {
        return false;
    }
    WriteAll(fd_, record, writeOffset_, path_);
    writeOffset_ += record.size();
    ++rows_;
    return true;
}

// Reads up to `maxRows` rows from the read offset without consuming them, in reads of at most
// `maxBytes`; each row's record size goes to peeked_ for Consume. A record cut by a read's end
// starts the next read.
std::vector<HeldRow> RowSpool::Peek(std::size_t maxRows, std::size_t maxBytes) {
    std::vector<HeldRow> rows;
    peeked_.clear();
    std::uint64_t offset = readOffset_;
    while (rows.size() < maxRows && offset < writeOffset_) {
        // At least one byte, so a zero `maxBytes` still makes progress.
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(writeOffset_ - offset, std::max<std::size_t>(maxBytes, 1)));
        const std::string chunk = ReadAt(fd_, offset, want, path_);
        std::string_view rest = chunk;
        std::size_t taken = 0;
        while (rows.size() < maxRows) {
            HeldRow row;
            std::size_t size = 0;
            if (DecodeSpoolRecord(rest, row, size) != SpoolRecordState::kWhole) {
                break;
            }
            rows.push_back(std::move(row));
            peeked_.push_back(size);
            rest.remove_prefix(size);
            taken += size;
        }
        // Rows were found and the next record did not start within this read: they are returned
        // and it waits for the next Peek.
        if (taken == 0) {
            if (!rows.empty()) {
                break;
            }
            // One record larger than `maxBytes`: read it whole.
            const std::string head = ReadAt(fd_, offset, kSpoolRecordHead, path_);
            const std::string whole =
                ReadAt(fd_, offset, kSpoolRecordHead + GetLittleEndian(head, 4), path_);
            HeldRow row;
            std::size_t size = 0;
            if (DecodeSpoolRecord(whole, row, size) != SpoolRecordState::kWhole) {
                // The spool no longer decodes as Open and Append left it, so this throws rather
                // than skip rows.
                throw std::system_error(std::make_error_code(std::errc::io_error),
                                        "The row spool " + path_ + " changed while in use");
            }
            rows.push_back(std::move(row));
            peeked_.push_back(size);
            break;
        }
        offset += taken;
        // A read used up completely ends the Peek.
        if (taken >= maxBytes) {
            break;
        }
    }
    return rows;
}

// Moves past the first `count` rows of the last Peek: with sizes 40 and 60, Consume(2) adds 100 to
// the read offset. After Prepend, peeked_ is empty and this moves nothing.
void RowSpool::Consume(std::size_t count) {
    count = std::min(count, peeked_.size());
    for (std::size_t i = 0; i < count; ++i) {
        readOffset_ += peeked_[i];
    }
    peeked_.clear();
    // Never falls below zero.
    rows_ -= std::min<std::uint64_t>(rows_, count);
    // With nothing left the file shrinks to a bare header, returning its space.
    if (rows_ == 0 || readOffset_ >= writeOffset_) {
        Reset();
        return;
    }
    // Persisted so that a restart does not store these rows again.
    WriteHeader(readOffset_);
}

// While a flood never lets the spool empty, the rows stored from its head still take the file's
// space; once they are an eighth of the limit they are cut away, so that the limit counts the
// rows still held. Short of that the spool is as good as full, and copying it would gain little.
bool RowSpool::MakeRoom(std::size_t bytes) {
    // With a limit of 8 MiB, at least 1 MiB must be stored rows at the head, and the header, held
    // rows and new record must fit 8 MiB.
    const std::uint64_t stored = readOffset_ - kHeaderSize;
    const std::uint64_t held = writeOffset_ - readOffset_;
    if (stored < limitBytes_ / 8 || kHeaderSize + held + bytes > limitBytes_) {
        return false;
    }
    // The rows of the last Peek stay first, so its sizes still fit what Consume takes.
    Rewrite({}, {{readOffset_, writeOffset_}});
    return true;
}

// Puts rows ahead of those still in the spool; Rewrite adds them to the row count.
void RowSpool::Prepend(const std::deque<HeldRow>& rows) {
    if (rows.empty()) {
        return;
    }
    Rewrite(rows, {{readOffset_, writeOffset_}});
    // The record offsets moved, so the sizes of the last Peek no longer fit.
    peeked_.clear();
}

// The damaged bytes go to another file that the spool never reads back.
void RowSpool::KeepBroken(const std::vector<SpoolStretch>& stretches) {
    if (stretches.empty()) {
        return;
    }
    const std::string broken = BrokenPath();
    // Appends, so earlier kept stretches stay and the offset given to CopyStretch is ignored.
    const int out = ::open(broken.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0) {
        ThrowSystemError("Cannot keep the damaged rows of the row spool in " + broken);
    }
    try {
        for (const SpoolStretch& stretch : stretches) {
            CopyStretch(fd_, path_, stretch, out, 0, broken);
        }
    } catch (...) {
        ::close(out);
        throw;
    }
    ::close(out);
}

// Writes a whole new spool beside the old one and renames it over it; until the rename the old
// file is not changed. The new file is locked before it takes the spool's place.
void RowSpool::Rewrite(const std::deque<HeldRow>& rows, const std::vector<SpoolStretch>& kept) {
    const std::string next = path_ + ".next";
    const int out = ::open(next.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || ::flock(out, LOCK_EX | LOCK_NB) != 0) {
        if (out >= 0) {
            ::close(out);
        }
        ThrowSystemError("Cannot write the row spool " + next);
    }
    std::uint64_t at = 0;
    try {
        // The new file holds no stored rows, so its first row follows the header.
        WriteAll(out, Header(kHeaderSize), at, next);
        at = kHeaderSize;
        for (const HeldRow& row : rows) {
            const std::string record = EncodeSpoolRecord(row);
            WriteAll(out, record, at, next);
            at += record.size();
        }
        for (const SpoolStretch& stretch : kept) {
            at = CopyStretch(fd_, path_, stretch, out, at, next);
        }
        // Synced before the rename, so the spool's path names a file whose rows are on disk.
        if (::fdatasync(out) != 0) {
            ThrowSystemError("Cannot write the row spool " + next);
        }
    } catch (...) {
        ::close(out);
        throw;
    }
    std::filesystem::rename(next, path_);
    // The old descriptor closes after the rename, releasing the old file's lock.
    Close();
    fd_ = out;
    readOffset_ = kHeaderSize;
    writeOffset_ = at;
    // Copied stretches hold rows already counted; only the written rows are new.
    rows_ += rows.size();
}

// Flushes appended records to disk, which Append does not do.
void RowSpool::Sync() {
    if (fd_ >= 0) {
        ::fdatasync(fd_);
    }
}

// Overwrites only the header at the file's start.
void RowSpool::WriteHeader(std::uint64_t firstRow) {
    WriteAll(fd_, Header(firstRow), 0, path_);
}

void RowSpool::Reset() {
    // The records go first, then a header naming its own end as the first row.
    if (::ftruncate(fd_, 0) != 0) {
        ThrowSystemError("Cannot empty the row spool " + path_);
    }
    WriteHeader(kHeaderSize);
    readOffset_ = kHeaderSize;
    writeOffset_ = kHeaderSize;
    rows_ = 0;
    peeked_.clear();
}

}  // namespace trevalon
