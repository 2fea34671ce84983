#include "engine/reception/syslog_reader.h"

#include <cstddef>
#include <utility>

#include "engine/reception/bsd_header_reading.h"
#include "engine/reception/rfc5424_reading.h"
#include "engine/reception/syslog_tag.h"
#include "foundation/clock.h"
#include "foundation/syslog_columns.h"
#include "foundation/utf8_text.h"

namespace trevalon {
namespace {

// Used when the PRI part is missing or malformed: User Level, Notice.
constexpr int kDefaultPri = 13;
constexpr int kHighestPri = 191;
constexpr std::size_t kMostPriDigits = 4;
constexpr std::size_t kTimeStampTextLength = 19;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

struct Pri {
    int value = kDefaultPri;
    std::size_t length = 0;  // characters consumed; 0 when the default applies
};

Pri ReadPri(std::string_view raw) {
    if (raw.empty() || raw[0] != '<') {
        return {};
    }
    int value = 0;
    std::size_t end = 1;
    while (end < raw.size() && end <= kMostPriDigits && IsDigit(raw[end])) {
        value = value * 10 + (raw[end] - '0');
        ++end;
    }
    if (end == 1 || end >= raw.size() || raw[end] != '>' || value > kHighestPri) {
        return {};
    }
    return {value, end + 1};
}

// A HOSTNAME has at most 255 characters (RFC 5424); more is cut off.
constexpr std::size_t kMostHostNameLength = 255;

// Host names are shown, filed and stored as text: anything that is not printable ASCII
// (including control characters that would break a text-file line) becomes "?".
std::string CleanHostName(std::string_view raw) {
    std::string name(raw.substr(0, kMostHostNameLength));
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) {
            c = '?';
        }
    }
    return name;
}

// The MSG part without its TAG; everything when it has none.
std::string ContentOf(std::string_view message) {
    return std::string(message.substr(TagLength(message)));
}

// "yyyy-MM-dd HH:mm:ss", written digit by digit into one buffer: every message needs one, and
// appending piece by piece cost more than the rest of the reading. The engine's clock and the
// header readers give years of four digits.
std::string FormatTimeStamp(const LocalTime& time) {
    char text[] = "0000-00-00 00:00:00";
    const auto put = [&text](int first, int width, int value) {
        for (int at = first + width - 1; at >= first; --at) {
            text[at] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    };
    put(0, 4, time.year);
    put(5, 2, time.month);
    put(8, 2, time.day);
    put(11, 2, time.hour);
    put(14, 2, time.minute);
    put(17, 2, time.second);
    return std::string(text, kTimeStampTextLength);
}

}  // namespace

SyslogReading ReadSyslogMessage(std::string_view raw, std::string_view senderAddress) {
    const TimePoint received = EngineClock().Now();
    const LocalTime now = ToLocalTime(received);
    const Pri pri = ReadPri(raw);
    std::string_view rest = raw.substr(pri.length);

    SyslogReading reading;
    reading.receivedAt = received;
    reading.facility = *WireCodeToFacility(pri.value / 8);
    reading.severity = *WireCodeToSeverity(pri.value % 8);

    if (pri.length > 0) {
        if (auto fields = ReadRfc5424(rest, now)) {
            reading.timeStamp = std::move(fields->timeStamp);
            reading.hostName = fields->hostName.empty() ? std::string(senderAddress)
                                                        : CleanHostName(fields->hostName);
            reading.message = std::string(rest);
            reading.content = std::move(fields->content);
            return reading;
        }
    }

    if (const auto header = ReadBsdHeader(rest, now)) {
        reading.timeStamp = FormatTimeStamp(header->time);
        reading.hostName =
            header->hasHostName ? CleanHostName(header->hostName) : std::string(senderAddress);
        rest = header->message;
    } else {
        reading.timeStamp = FormatTimeStamp(now);
        reading.hostName = std::string(senderAddress);
    }

    reading.message = std::string(rest);
    reading.content = ContentOf(rest);
    return reading;
}

SyslogRecord MakeSyslogRecord(const SyslogReading& reading, std::string source) {
    SyslogRecord record;
    record.timeStamp = reading.timeStamp;
    // Values longer than their columns would fail the row: cut here, so that the row, the text
    // file's line and the alarms all agree.
    source.resize(Utf8Prefix(source, kSyslogSourceWidth).size());
    record.source = std::move(source);
    record.facility = reading.facility;
    record.severity = reading.severity;
    FacilityToName(reading.facility, record.facilityName);
    SeverityToName(reading.severity, record.severityName);
    record.content = Utf8Prefix(reading.content, kSyslogMessageBytes, kSyslogMessageBytes);
    record.receivedAt = reading.receivedAt;
    return record;
}

}  // namespace trevalon
