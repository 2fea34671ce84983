// Reads arbitrary bytes as a spool file left by a former run and checks that the reader only
// ever hands on whole records, each exactly as it was written and in file order: every row read
// encodes back to bytes of the file, damaged stretches are skipped, and every byte left out is
// kept in the .broken file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "engine/rows/row_spool.h"

namespace {

// A folder of the run's own, removed when the fuzzer exits.
struct SpoolFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("row_spool_fuzz_" + std::to_string(::getpid()));
    ~SpoolFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::string& SpoolPath() {
    static const SpoolFolder folder;
    static const std::string path = (folder.path / "syslog_rows.spool").string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using trevalon::RowSpool;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Most inputs get a valid header, so that the records behind it are what is read.
    std::string file;
    if (size > 0 && (data[0] & 1U) != 0) {
        file = std::string(RowSpool::kMagic) + std::string("\x10\0\0\0\0\0\0\0", 8);
        file += bytes.substr(1);
    } else {
        file = bytes;
    }
    std::filesystem::create_directories(std::filesystem::path(SpoolPath()).parent_path());
    std::filesystem::remove(SpoolPath() + ".broken");
    std::ofstream(SpoolPath(), std::ios::binary | std::ios::trunc) << file;

    RowSpool spool(SpoolPath(), 1 << 30);
    const RowSpool::Found found = spool.Open();
    std::uint64_t read = 0;
    std::vector<std::string> records;
    while (!spool.Empty()) {
        const std::vector<trevalon::HeldRow> rows = spool.Peek(7, 1 + size % 300);
        if (rows.empty()) {
            std::abort();
        }
        for (const trevalon::HeldRow& row : rows) {
            records.push_back(trevalon::EncodeSpoolRecord(row));
        }
        read += rows.size();
        spool.Consume(rows.size());
    }
    if (read != found.rows) {
        std::abort();
    }
    std::error_code noFile;
    const std::uintmax_t kept = std::filesystem::file_size(spool.BrokenPath(), noFile);
    if ((noFile ? 0 : kept) != found.brokenBytes + found.skippedBytes) {
        std::abort();
    }
    // With a valid header and the first-row offset at the start, the rows are records of the
    // file in its order, and with the bytes left out they make up the whole file.
    if (file.size() >= RowSpool::kHeaderSize && file.starts_with(RowSpool::kMagic) &&
        file.compare(8, 8, std::string("\x10\0\0\0\0\0\0\0", 8)) == 0) {
        const std::string_view body = std::string_view(file).substr(RowSpool::kHeaderSize);
        std::size_t at = 0;
        std::size_t recordBytes = 0;
        for (const std::string& record : records) {
            at = body.find(record, at);
            if (at == std::string_view::npos) {
                std::abort();
            }
            at += record.size();
            recordBytes += record.size();
        }
        if (recordBytes + found.brokenBytes + found.skippedBytes != body.size()) {
            std::abort();
        }
    }
    return 0;
}
