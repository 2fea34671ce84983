/*
 * Tests the row spool, a file of framed records that hold rows waiting to be stored.
 * EncodeSpoolRecord and DecodeSpoolRecord are checked byte for byte. RowSpool is then driven
 * through Open, Append, Peek, Consume and Prepend, across reopenings of the same path. Peek copies
 * rows from the head without removing them, and Consume then drops that many, so every test reads
 * a spool with that pair. Damage is made by rewriting the file's bytes between two spools. It must
 * cost only the damaged record, whose bytes are copied to a .broken file beside the spool.
 */
#include "engine/rows/row_spool.h"

#include <deque>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using testing::ReadWholeFile;
using testing::TempInstallation;
using testing::WriteWholeFile;

// Each text carries the row number, and the message adds a quote, a backslash and a semicolon, so
// a round trip shows texts come back byte for byte. Numbers 0 to 9 have one digit, so their
// records all have the same size.
HeldRow Row(int n) {
    const std::string text = "it\"s row " + std::to_string(n) + " \\ ;";
    return HeldRow{"insert into syslog (...) values (" + std::to_string(n) + ")",
                   "2026-12-10 12:00:00",
                   "host-" + std::to_string(n),
                   "Kernel",
                   "Emergency",
                   text};
}

// Empties the spool in batches of at most three rows. It consumes exactly what each Peek returned
// and returns the rows in the order they were read.
std::vector<HeldRow> DrainAll(RowSpool& spool) {
    std::vector<HeldRow> rows;
    while (!spool.Empty()) {
        std::vector<HeldRow> batch = spool.Peek(3, 1 << 20);
        spool.Consume(batch.size());
        rows.insert(rows.end(), batch.begin(), batch.end());
    }
    return rows;
}

TEST(RowSpool, RecordsAreLengthChecksumAndSixLengthPrefixedTexts) {
    const HeldRow row{"s", "t", "", "fa", "se", std::string("m\0x", 3)};
    const std::string record = EncodeSpoolRecord(row);
    // Payload: 6 lengths of 4 bytes and 1+1+0+2+2+3 bytes of text.
    const std::string payload = std::string("\x01\0\0\0s\x01\0\0\0t\0\0\0\0\x02\0\0\0fa", 20) +
                                std::string("\x02\0\0\0se\x03\0\0\0m\0x", 13);
    // The payload is 20 + 13 = 33 bytes, so the record is 41 bytes: an eight-byte head of length
    // and checksum, then the payload.
    ASSERT_EQ(record.size(), 8 + payload.size());
    EXPECT_EQ(record.substr(0, 4), std::string("\x21\0\0\0", 4));
    // CRC-32 (IEEE) of the payload, little-endian.
    EXPECT_EQ(record.substr(4, 4), std::string("\xe0\xd0\x2f\x1b", 4));
    EXPECT_EQ(record.substr(8), payload);
    HeldRow decoded;
    std::size_t size = 0;
    ASSERT_EQ(DecodeSpoolRecord(record, decoded, size), SpoolRecordState::kWhole);
    EXPECT_EQ(decoded, row);
    EXPECT_EQ(size, record.size());
    // One byte short, the record is reported incomplete rather than broken, which is how a cut
    // tail is told apart from damage.
    EXPECT_EQ(DecodeSpoolRecord(record.substr(0, record.size() - 1), decoded, size),
              SpoolRecordState::kIncomplete);
    std::string flipped = record;
    // Byte 10 lies in the payload's first length field, while the head's own length is untouched.
    // The record is therefore whole, and only the checksum can reject it.
    flipped[10] ^= 1;
    EXPECT_EQ(DecodeSpoolRecord(flipped, decoded, size), SpoolRecordState::kBroken);

    // A row of a batch in doubt carries the batch's ticket as a seventh text of 16 bytes.
    HeldRow inDoubt = row;
    // Each of the ticket's two numbers takes eight little-endian bytes, after a length field of
    // its own, as the expected bytes below show.
    inDoubt.inDoubt = {0x0102030405060708, 9};
    const std::string ticketed = EncodeSpoolRecord(inDoubt);
    EXPECT_EQ(
        ticketed.substr(8),
        payload + std::string("\x10\0\0\0\x08\x07\x06\x05\x04\x03\x02\x01\x09\0\0\0\0\0\0\0", 20));
    ASSERT_EQ(DecodeSpoolRecord(ticketed, decoded, size), SpoolRecordState::kWhole);
    EXPECT_EQ(decoded, inDoubt);
}

TEST(RowSpool, RowsComeBackInOrderOnceAcrossReopeningsAndTheFileEmptiesWhenAllAreStored) {
    TempInstallation installation;
    const std::string path = RowSpoolPath(installation.LogFolder());
    {
        RowSpool spool(path, 1 << 20);
        // A new file opens with no rows.
        EXPECT_EQ(spool.Open().rows, 0U);
        for (int n = 0; n < 7; ++n) {
            ASSERT_TRUE(spool.Append(Row(n)));
        }
        // Two stored before the program stops: the next start does not store them again.
        spool.Consume(spool.Peek(2, 1 << 20).size());
    }
    // Reopening the path after the first spool was destroyed finds the five rows left.
    RowSpool spool(path, 1 << 20);
    const RowSpool::Found found = spool.Open();
    EXPECT_EQ(found.rows, 5U);
    // A second program of the installation does not get it.
    EXPECT_THROW(RowSpool(path, 1 << 20).Open(), std::system_error);
    EXPECT_EQ(found.brokenBytes, 0U);
    // Prepend puts the given rows ahead of those already held, keeping the deque's order.
    spool.Prepend(std::deque<HeldRow>{Row(100), Row(101)});
    const std::vector<HeldRow> rows = DrainAll(spool);
    const std::vector<HeldRow> expected{Row(100), Row(101), Row(2), Row(3), Row(4), Row(5), Row(6)};
    EXPECT_EQ(rows, expected);
    // Once every row is consumed, the file shrinks back to its header alone.
    EXPECT_EQ(std::filesystem::file_size(path), RowSpool::kHeaderSize);
    EXPECT_EQ(ReadWholeFile(path), std::string("TRVSPL01\x10\0\0\0\0\0\0\0", 16));
}

TEST(RowSpool, ACutTailIsLeftOutAndReportedAndTheLimitRefusesRowsBeyondIt) {
    TempInstallation installation;
    const std::string path = RowSpoolPath(installation.LogFolder());
    const std::size_t recordSize = EncodeSpoolRecord(Row(0)).size();
    {
        // The limit counts the header, so it leaves room for exactly three one-digit rows. The
        // fourth Append returns false and adds nothing.
        RowSpool spool(path, RowSpool::kHeaderSize + 3 * recordSize);
        spool.Open();
        for (int n = 0; n < 3; ++n) {
            ASSERT_TRUE(spool.Append(Row(n)));
        }
        EXPECT_FALSE(spool.Append(Row(3)));
        EXPECT_EQ(spool.Rows(), 3U);
    }
    // A crash in the middle of the third record.
    std::filesystem::resize_file(path, RowSpool::kHeaderSize + 2 * recordSize + 5);
    RowSpool spool(path, 1 << 20);
    const RowSpool::Found found = spool.Open();
    EXPECT_EQ(found.rows, 2U);
    EXPECT_EQ(found.brokenBytes, 5U);
    // New rows go after the last whole record, so the cut bytes are gone and the order is 0, 1, 9.
    ASSERT_TRUE(spool.Append(Row(9)));
    const std::vector<HeldRow> expected{Row(0), Row(1), Row(9)};
    EXPECT_EQ(DrainAll(spool), expected);

    // A file that is no spool at all is set aside whole, never read as rows.
    const std::string otherPath = installation.LogFolder() + "other.spool";
    WriteWholeFile(otherPath, "not a spool");
    RowSpool other(otherPath, 1 << 20);
    // All 11 bytes of "not a spool" count as broken and are copied whole to otherPath + ".broken",
    // and the spool opens empty.
    EXPECT_EQ(other.Open().brokenBytes, 11U);
    EXPECT_TRUE(other.Empty());
    EXPECT_EQ(ReadWholeFile(otherPath + ".broken"), "not a spool");
}

// A damaged record costs only itself: the rows after it are found again, and its bytes are
// appended to the .broken file beside the spool.
TEST(RowSpool, ADamagedRecordIsSkippedAndKeptBesideTheSpool) {
    // Each case overwrites bytes at offset `at` inside record number `record`. Offset 20 lies in
    // its texts, offset 0 in its length.
    const struct {
        const char* damage;
        int record;
        std::size_t at;
        std::string bytes;
    } cases[] = {
        {"a changed byte in its texts", 10, 20, "#"},
        {"a huge length", 50, 0, "\xf0\xff\xff\xff"},
        {"a length past the file's end", 50, 0, std::string("\0\0\0\x03", 4)},
        {"a zeroed head", 50, 0, std::string(8, '\0')},
        {"a changed byte in the last record", 99, 20, "#"},
    };
    for (const auto& [damage, record, at, bytes] : cases) {
        TempInstallation installation;
        const std::string path = RowSpoolPath(installation.LogFolder());
        std::vector<HeldRow> expected;
        std::size_t begin = RowSpool::kHeaderSize;
        std::size_t size = 0;
        {
            RowSpool spool(path, 1 << 20);
            spool.Open();
            for (int n = 0; n < 100; ++n) {
                ASSERT_TRUE(spool.Append(Row(n)));
                const std::size_t recordSize = EncodeSpoolRecord(Row(n)).size();
                if (n == record) {
                    size = recordSize;
                } else {
                    expected.push_back(Row(n));
                    // begin adds up the sizes of the records before the damaged one. From row 10
                    // on the numbers have two digits and the records grow, so sizes are summed,
                    // not multiplied.
                    begin += n < record ? recordSize : 0;
                }
            }
        }
        std::string file = ReadWholeFile(path);
        file.replace(begin + at, bytes.size(), bytes);
        WriteWholeFile(path, file);
        // Seeding .broken with a line shows that the damaged bytes are appended after it, not
        // written over it.
        WriteWholeFile(path + ".broken", "earlier\n");

        RowSpool spool(path, 1 << 20);
        const RowSpool::Found found = spool.Open();
        const bool last = record == 99;
        EXPECT_EQ(found.rows, 99U) << damage;
        // When the last record is damaged, no whole record follows it, so it counts as a broken
        // tail, like a cut. An earlier one is a skipped record, and the rows after it are found
        // again. Either way 99 rows remain.
        EXPECT_EQ(found.skippedRecords, last ? 0U : 1U) << damage;
        EXPECT_EQ(found.skippedBytes, last ? 0U : size) << damage;
        EXPECT_EQ(found.brokenBytes, last ? size : 0U) << damage;
        EXPECT_EQ(DrainAll(spool), expected) << damage;
        EXPECT_EQ(ReadWholeFile(spool.BrokenPath()), "earlier\n" + file.substr(begin, size))
            << damage;
    }
}

// A flood that never lets the spool empty: rows stored from its head make room for new ones, the
// file stays within its limit, and a Peek taken before the room was made is consumed right.
TEST(RowSpool, StoredRowsMakeRoomWhileTheSpoolNeverEmpties) {
    TempInstallation installation;
    const std::string path = RowSpoolPath(installation.LogFolder());
    // Room for eight one-digit rows. Later rows have up to three digits, so their records are
    // larger.
    const std::uint64_t limit = RowSpool::kHeaderSize + 8 * EncodeSpoolRecord(Row(0)).size();
    int next = 0;
    int first = 0;
    {
        RowSpool spool(path, limit);
        spool.Open();
        while (next < 4) {
            ASSERT_TRUE(spool.Append(Row(next++)));
        }
        // Four rows are live between rounds and at most six during one. The file can stay under
        // the limit across 50 rounds only if the space of consumed rows is reused.
        for (int round = 0; round < 50; ++round) {
            const std::vector<HeldRow> peeked = spool.Peek(2, 1 << 20);
            ASSERT_EQ(peeked.front(), Row(first));
            ASSERT_TRUE(spool.Append(Row(next++))) << "round " << round;
            ASSERT_TRUE(spool.Append(Row(next++))) << "round " << round;
            // The two Appends made after the Peek must not change what Consume removes. The next
            // round's check on Row(first) confirms that exactly the peeked rows went.
            spool.Consume(peeked.size());
            first += static_cast<int>(peeked.size());
            ASSERT_LE(std::filesystem::file_size(path), limit);
        }
    }
    RowSpool spool(path, limit);
    // Each round adds two rows and removes two, so the four rows last appended remain, and next -
    // first is 4.
    EXPECT_EQ(spool.Open().rows, static_cast<std::uint64_t>(next - first));
    std::vector<HeldRow> expected;
    for (int n = first; n < next; ++n) {
        expected.push_back(Row(n));
    }
    EXPECT_EQ(DrainAll(spool), expected);
}

}  // namespace
}  // namespace trevalon
