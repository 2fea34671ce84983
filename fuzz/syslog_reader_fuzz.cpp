// Feeds arbitrary bytes to the syslog reading and checks what it promises for any input.
// The first byte picks the moment of reception (leap year, turn of the year, ...); the rest is
// the raw message, read straight from libFuzzer's buffer so that any read past its end is caught.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/reception/syslog_reader.h"
#include "foundation/clock.h"

namespace {

using trevalon::Clock;
using trevalon::LocalTime;
using trevalon::TimePoint;

class FixedClock final : public Clock {
  public:
    explicit FixedClock(TimePoint now) : now_(now) {}
    TimePoint Now() const override { return now_; }

  private:
    TimePoint now_;
};

const std::array<FixedClock, 5>& ReceptionMoments() {
    static const std::array<FixedClock, 5> moments = {
        FixedClock(trevalon::FromLocalTime(LocalTime{2024, 6, 15, 10, 20, 30})),
        FixedClock(trevalon::FromLocalTime(LocalTime{2023, 6, 15, 10, 20, 30})),
        FixedClock(trevalon::FromLocalTime(LocalTime{2025, 1, 1, 0, 0, 5})),
        FixedClock(trevalon::FromLocalTime(LocalTime{2024, 12, 31, 23, 59, 59})),
        FixedClock(trevalon::FromLocalTime(LocalTime{2024, 2, 29, 12, 0, 0})),
    };
    return moments;
}

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "yyyy-MM-dd HH:mm:ss"
bool IsTimeStamp(std::string_view text) {
    constexpr std::string_view kPattern = "dddd-dd-dd dd:dd:dd";
    if (text.size() != kPattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (kPattern[i] == 'd' ? !IsDigit(text[i]) : text[i] != kPattern[i]) {
            return false;
        }
    }
    return true;
}

bool IsPrintableAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
            return false;
        }
    }
    return true;
}

bool HasBlank(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) <= ' ') {
            return true;
        }
    }
    return false;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto& moments = ReceptionMoments();
    const trevalon::ScopedClockOverride pin(moments[data[0] % moments.size()]);
    const std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);
    constexpr std::string_view kSender = "192.0.2.7";

    const trevalon::SyslogReading reading = trevalon::ReadSyslogMessage(raw, kSender);
    Require(IsTimeStamp(reading.timeStamp));
    Require(trevalon::FacilityToWireCode(reading.facility) >= 0);
    Require(trevalon::SeverityToWireCode(reading.severity) >= 0);
    Require(reading.hostName == kSender ||
            (IsPrintableAscii(reading.hostName) && !HasBlank(reading.hostName)));
    Require(EndsWith(raw, reading.message));
    // An RFC 5424 message ("1 ..." after the PRI) puts its structured data after the text.
    const bool rfc5424 = reading.message.rfind("1 ", 0) == 0;
    if (rfc5424) {
        Require(reading.content.size() <= reading.message.size());
    } else {
        // Only a TAG is cut off: a word without blanks that ends in its colon.
        Require(EndsWith(reading.message, reading.content));
        const std::string_view cut =
            std::string_view(reading.message)
                .substr(0, reading.message.size() - reading.content.size());
        Require(cut.empty() || (cut.back() == ':' && !HasBlank(cut)));
    }

    const trevalon::SyslogRecord record = trevalon::MakeSyslogRecord(reading, reading.hostName);
    Require(!record.facilityName.empty() && !record.severityName.empty());
    Require(record.timeStamp == reading.timeStamp && record.content == reading.content);
    return 0;
}
