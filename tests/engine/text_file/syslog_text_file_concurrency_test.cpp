/*
 * Runs eight threads against one shared SyslogTextFile under a fixed clock, then reads the day's
 * file back. Every line must end in CR before the LF and start with exactly one writer's prefix.
 * It must also carry that writer's next sequence number, so a torn, interleaved or reordered line
 * fails. At the end each writer must have produced all of its lines.
 */
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/text_file/syslog_text_file.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using testing::FixedClock;
using testing::ReadWholeFile;
using testing::TempInstallation;

// Short datagram-sized messages from the UDP listener and long stream messages from TCP
// connections, far larger than one atomic write to a pipe or socket buffer.
struct Writer {
    std::string source;
    std::size_t contentSize;
    int lines;
};

std::string ContentOf(const Writer& writer, int sequence) {
    std::string content = std::to_string(sequence) + ":";
    // Pads "<sequence>:" to contentSize with a letter taken from the source length: the four
    // "10.0.0.x" sources fill with 'i', the TCP peers with 'k' to 'n'.
    content.resize(writer.contentSize, static_cast<char>('a' + writer.source.size() % 26));
    return content;
}

std::string PrefixOf(const Writer& writer) {
    return "2009-03-14 08:00:04 [" + writer.source + "] [Local Use Zero] [Notice] ";
}

TEST(SyslogTextFileConcurrency, EightWritersLeaveOnlyWholeLinesInOrder) {
    TempInstallation installation;
    const EngineSettings settings = installation.Settings();
    SyslogTextFile textFile;
    FixedClock clock({2009, 3, 14, 8, 0, 4});
    std::vector<Writer> writers;
    for (int i = 0; i < 4; ++i) {
        // Four datagram-sized writers of 2000 lines of 200 bytes and four stream writers of 40
        // lines of 48 KiB, 8160 lines in all.
        writers.push_back({"10.0.0." + std::to_string(i + 1), 200, 2000});
        writers.push_back(
            {"tcp-peer-" + std::string(static_cast<std::size_t>(i + 1), 'x'), 48 * 1024, 40});
    }
    std::vector<std::thread> threads;
    for (const Writer& writer : writers) {
        // Each thread captures its writer by reference; writers is not resized after this point,
        // so the references stay valid until the join.
        threads.emplace_back([&writer, &settings, &textFile] {
            SyslogRecord record;
            record.timeStamp = "2009-03-14 08:00:04";
            record.source = writer.source;
            record.facilityName = "Local Use Zero";
            record.severityName = "Notice";
            for (int i = 0; i < writer.lines; ++i) {
                record.content = ContentOf(writer, i);
                textFile.Append(settings, record);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    std::istringstream file(ReadWholeFile(installation.LogFolder() + "syslog_2009-03-14.log"));
    std::vector<int> next(writers.size(), 0);
    int total = 0;
    // getline strips the LF, so the CR must be the last character left.
    for (std::string line; std::getline(file, line); ++total) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r') << "line " << total;
        line.pop_back();
        bool known = false;
        for (std::size_t w = 0; w < writers.size() && !known; ++w) {
            const std::string prefix = PrefixOf(writers[w]);
            if (line.compare(0, prefix.size(), prefix) == 0) {
                // Lines of one writer must appear in its sequence order; next[w] is the sequence
                // number expected next from writer w.
                ASSERT_EQ(line.substr(prefix.size()), ContentOf(writers[w], next[w]))
                    << "line " << total << " of " << writers[w].source;
                ++next[w];
                known = true;
            }
        }
        ASSERT_TRUE(known) << "line " << total << " begins " << line.substr(0, 60);
    }
    for (std::size_t w = 0; w < writers.size(); ++w) {
        // No writer may have lost lines.
        EXPECT_EQ(next[w], writers[w].lines) << writers[w].source;
    }
}

}  // namespace
}  // namespace trevalon
