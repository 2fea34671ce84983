// Messages of real devices, daemons, relays and forwarders (real_senders.txt) read as the
// receivers read them, with the time, source, facility, severity and content each must give.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/reception/syslog_reader.h"
#include "tests/support/fixed_clock.h"

namespace trevalon {
namespace {

// Passed to the reader as the sending address of every sample.
constexpr const char* kSender = "192.0.2.7";

using Sample = std::map<std::string, std::string>;

// "\t" and "\xHH" stand for the bytes that a text file would not show.
std::string Unescaped(const std::string& text) {
    // A backslash followed by t becomes a tab, and a backslash, x and two hex digits become one
    // byte, consuming four characters through at += 3 plus the loop's step; every other character
    // is copied as it is.
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == 't') {
            bytes += '\t';
            ++at;
        } else if (text[at] == '\\' && at + 3 < text.size() && text[at + 1] == 'x') {
            bytes += static_cast<char>(std::stoi(text.substr(at + 2, 2), nullptr, 16));
            at += 3;
        } else {
            bytes += text[at];
        }
    }
    return bytes;
}

// Blank lines end a sample, lines starting with # are skipped, and every other line is a key and
// value split at the first ": "; a last sample with no blank line after it is still kept.
std::vector<Sample> LoadSamples() {
    std::ifstream file(TREVALON_REAL_SENDERS_FILE);
    std::vector<Sample> samples;
    Sample sample;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty()) {
            if (!sample.empty()) {
                samples.push_back(sample);
            }
            sample.clear();
        } else if (line[0] != '#') {
            const std::size_t colon = line.find(": ");
            sample[line.substr(0, colon)] = Unescaped(line.substr(colon + 2));
        }
    }
    if (!sample.empty()) {
        samples.push_back(sample);
    }
    return samples;
}

TEST(RealSenders, EverySampleIsReadAsItsSenderMeantIt) {
    // Fixing the time zone and the clock makes the expected times hold on any machine and on any
    // date.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    testing::FixedClock clock(LocalTime{2026, 10, 12, 9, 30, 0});

    const std::vector<Sample> samples = LoadSamples();
    // Guards against a missing or truncated sample file, which would otherwise pass with no
    // samples at all.
    ASSERT_GE(samples.size(), 40u);
    for (const Sample& sample : samples) {
        const SyslogReading reading = ReadSyslogMessage(sample.at("raw"), kSender);
        const SyslogRecord record = MakeSyslogRecord(reading, reading.hostName);
        const std::string& sender = sample.at("sender");
        // Prints the sample's sender with each failure, so failing samples can be told apart.
        EXPECT_EQ(record.timeStamp, sample.at("time")) << sender;
        EXPECT_EQ(record.source, sample.at("source")) << sender;
        EXPECT_EQ(record.facilityName, sample.at("facility")) << sender;
        EXPECT_EQ(record.severityName, sample.at("severity")) << sender;
        EXPECT_EQ(record.content, sample.at("content")) << sender;
    }
}

}  // namespace
}  // namespace trevalon
