/*
 * Appends each received message as one line to a daily text file while file backup is enabled.
 * Normally every line is appended straight to the file. While Hold has been called more often than
 * Release, lines gather in memory under one file name and are written through a held file when the
 * day's name changes, when 64 KiB have gathered, or at Flush and Release. Every write's outcome
 * goes through Settle, which feeds the outage tracker and reports only a first failure or a
 * recovery, as a warning given outside the lock.
 */
#include "engine/text_file/syslog_text_file.h"

#include <cerrno>
#include <optional>

#include "foundation/catalogue.h"
#include "foundation/diagnostic_log.h"
#include "platform/errno_text.h"
#include "platform/file_append.h"

namespace trevalon {
namespace {

constexpr std::size_t kGatherLimit = 64 * 1024;

void Report(const std::string& line) {
    if (!line.empty()) {
        WriteDiagnostic(line, kLevelWarning);
    }
}

void AppendField(std::string& line, std::string_view field) {
    // CR and LF inside a field become "#015" and "#012", so one message stays one line: "a\r\nb"
    // becomes "a#015#012b".
    std::size_t plain = 0;
    for (std::size_t at = 0; at < field.size(); ++at) {
        if (field[at] == '\r' || field[at] == '\n') {
            line.append(field, plain, at - plain);
            line += field[at] == '\r' ? "#015" : "#012";
            plain = at + 1;
        }
    }
    line.append(field, plain);
}

// A message framed by its line feed on a TCP stream keeps it in its Content; in the file the
// line's own CR LF ends it.
std::string_view WithoutTrailingLineEnd(std::string_view content) {
    // Only one trailing LF, together with a CR just before it, is removed: "x\r\n" becomes "x",
    // while "x\n\n" keeps one LF, which AppendField then writes as "#012".
    if (!content.empty() && content.back() == '\n') {
        content.remove_suffix(1);
        if (!content.empty() && content.back() == '\r') {
            content.remove_suffix(1);
        }
    }
    return content;
}

}  // namespace

std::string SyslogFileName(const EngineSettings& settings, const LocalTime& day) {
    // The path and base name are joined as they are, with no separator added between them, and the
    // date comes from FormatDate.
    return settings.FileBackup.FilenamePath + settings.FileBackup.Filename + FormatDate(day) +
           ".log";
}

std::string SyslogFileLine(const SyslogRecord& record) {
    std::string line;
    line.reserve(record.timeStamp.size() + record.source.size() + record.facilityName.size() +
                 record.severityName.size() + record.content.size() + 10);
    // The line reads "TIMESTAMP [source] [facility] [severity] content" and ends in CR LF.
    AppendField(line, record.timeStamp);
    line += " [";
    AppendField(line, record.source);
    line += "] [";
    AppendField(line, record.facilityName);
    line += "] [";
    AppendField(line, record.severityName);
    line += "] ";
    AppendField(line, WithoutTrailingLineEnd(record.content));
    line += "\r\n";
    return line;
}

void SyslogTextFile::Append(const EngineSettings& settings, const SyslogRecord& record) {
    // When backup is disabled, the method returns before any formatting or locking.
    if (!settings.FileBackup.Enable) {
        return;
    }
    const std::string line = SyslogFileLine(record);
    std::string report;
    {
        std::lock_guard lock(mutex_);
        const TimePoint now = EngineClock().Now();
        // When the outage tracker's Drops says so for this moment, the line is dropped before it
        // is gathered or written.
        if (outage_.Drops(now)) {
            return;
        }
        // The name is taken under the lock so that lines keep their order across midnight.
        std::string name = SyslogFileName(settings, ToLocalTime(now));
        // Without a hold, each line goes straight to platform::AppendToFile and is settled as one
        // line.
        if (holds_ == 0) {
            report = Settle(now, 1, name, platform::AppendToFile(name, line));
        } else {
            // A new day's name first writes what was gathered under the old name, so no line lands
            // in the wrong day's file.
            if (name != gatheredName_) {
                report = WriteGathered(now);
                gatheredName_ = std::move(name);
            }
            gathered_ += line;
            ++gatheredLines_;
            // At 64 KiB, the gathered lines are written at once; if the change of name already
            // produced a report, that one is kept and the second is dropped.
            if (gathered_.size() >= kGatherLimit) {
                std::string written = WriteGathered(now);
                if (report.empty()) {
                    report = std::move(written);
                }
            }
        }
    }
    // The warning is written after the lock is released, so diagnostic logging does not hold up
    // other appends.
    Report(report);
}

void SyslogTextFile::Hold() {
    std::lock_guard lock(mutex_);
    ++holds_;
}

void SyslogTextFile::Flush() {
    std::string report;
    {
        std::lock_guard lock(mutex_);
        report = WriteGathered(EngineClock().Now());
    }
    Report(report);
}

void SyslogTextFile::Release() {
    std::string report;
    {
        std::lock_guard lock(mutex_);
        report = WriteGathered(EngineClock().Now());
        // Holds nest: the held file closes only when the count returns to zero, after the last
        // gathered lines are written.
        if (--holds_ == 0) {
            heldFile_.Close();
        }
    }
    Report(report);
}

std::string SyslogTextFile::WriteGathered(TimePoint now) {
    // With nothing gathered, nothing is written and the outage state is left untouched.
    if (gathered_.empty()) {
        return "";
    }
    // The buffer and count are cleared whatever the result, so lines from a failed write are not
    // tried again; Settle hands their count to the tracker.
    const int error = heldFile_.Append(gatheredName_, gathered_);
    const std::uint64_t lines = gatheredLines_;
    gathered_.clear();
    gatheredLines_ = 0;
    return Settle(now, lines, gatheredName_, error);
}

std::string SyslogTextFile::Settle(TimePoint now, std::uint64_t lines, const std::string& name,
                                   int error) {
    if (error != 0) {
        // Only a failure the tracker marks as the first gives a warning with the errno text; later
        // failures in the same outage return nothing.
        const bool first = outage_.Failed(now, lines, name + ": " + platform::ErrnoText(error));
        return first
                   ? WithErrorText(catalogue::kBackupSyslogFileInvalid, platform::ErrnoText(error))
                   : "";
    }
    // After a success, a pending account of lost lines is reported once, and the tracker is then
    // told of the recovery.
    const std::optional<std::string> loss = outage_.Loss();
    if (!loss) {
        return "";
    }
    outage_.Recovered();
    return WithErrorText(catalogue::kBackupSyslogFileInvalid, *loss);
}

}  // namespace trevalon
