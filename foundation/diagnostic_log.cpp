/*
 * Writes the process's diagnostic log. Each call formats a dated, tagged line and appends it to
 * the day's file in the installation's log folder. All of this happens under one mutex, which also
 * guards the target set by PointDiagnosticLog and the outage state. A missing folder or a failed
 * append is reported to the OutputOutage. The first successful append after an outage carries an
 * extra error line about the loss. Messages about the log itself go to standard error only after
 * the lock is released.
 */
#include "foundation/diagnostic_log.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <optional>

#include "foundation/app_paths.h"
#include "foundation/catalogue.h"
#include "foundation/clock.h"
#include "foundation/output_outage.h"
#include "platform/errno_text.h"
#include "platform/file_append.h"

namespace trevalon {
namespace {

constexpr std::array<std::string_view, 8> kTags = {
    "[DEBUG]", "[INFO]", "[NOTICE]", "[WARMING]", "[ERROR]", "[CRITICAL]", "[ALERT]", "[EMERGENCY]",
};
constexpr std::string_view kDefaultPrefix = "system_";

// Every thread logs; one line is appended completely before the next is begun. The target and
// the outage are read and changed under the same lock.
std::mutex gLogMutex;
DiagnosticLogTarget gTarget;
// The log cannot log its own failure: standard error (the journal under systemd) hears of it,
// and the first line written again says what was lost.
OutputOutage gOutage;

std::string FormatLine(const LocalTime& now, int level, std::string_view text) {
    std::string line = FormatDateTime(now);
    line += ' ';
    line += DiagnosticTag(level);
    line += ' ';
    line += text;
    // Every line ends in CR LF, whatever the platform.
    line += "\r\n";
    return line;
}

}  // namespace

std::string_view DiagnosticTag(int level) {
    // Levels start at 1, so level 5 reads kTags[4], "[ERROR]". Any level outside 1..8 gets an
    // empty tag instead of an index past the table.
    return level >= 1 && level <= 8 ? kTags[static_cast<std::size_t>(level - 1)] : "";
}

std::string WithErrorText(std::string_view catalogueText, std::string_view errorText) {
    std::string text(catalogueText);
    text += " : ";
    text += errorText;
    return text;
}

std::string UnhandledErrorLine(std::string_view errorText) {
    return WithErrorText(catalogue::kUnhandledErrorPrefix, errorText);
}

std::string LogUnhandledError(std::exception_ptr error) {
    // Stays "unknown error" when what was thrown does not derive from std::exception; the
    // catch-all keeps it from escaping.
    std::string text = "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        text = caught.what();
    } catch (...) {
    }
    std::string line = UnhandledErrorLine(text);
    WriteDiagnostic(line, kLevelError);
    return line;
}

void PointDiagnosticLog(const EngineSettings& settings) {
    PointDiagnosticLog(DiagnosticLogTarget{settings.AppPath, settings.SystemLog.Filename,
                                           settings.System.isDebug});
}

void PointDiagnosticLog(DiagnosticLogTarget target) {
    std::lock_guard lock(gLogMutex);
    gTarget = std::move(target);
    gOutage.EndRest();
}

void WriteDiagnostic(std::string_view text, int level) {
    std::string told;
    {
        std::lock_guard lock(gLogMutex);
        // Debug lines are filtered before the clock is read, so they never reach the outage.
        if (level == kLevelDebug && !gTarget.isDebug) {
            return;
        }
        const TimePoint now = EngineClock().Now();
        if (gOutage.Drops(now)) {
            return;
        }
        const LocalTime local = ToLocalTime(now);
        const std::string_view prefix =
            gTarget.Filename.empty() ? kDefaultPrefix : std::string_view(gTarget.Filename);
        // Made again when someone removed it meanwhile.
        const std::string folder = InstallationFolder(gTarget.AppPath, "log");
        const std::string fileName = folder + std::string(prefix) + FormatDate(local) + ".log";
        // The first line written after an outage says what it cost.
        const std::optional<std::string> loss = gOutage.Loss();
        // The loss line is placed before the new line, so both go out in one append.
        std::string lines = loss
                                ? FormatLine(local, kLevelError,
                                             WithErrorText(catalogue::kSystemLogFileInvalid, *loss))
                                : std::string();
        lines += FormatLine(local, level, text);
        std::string reason;
        // A missing folder counts as a failure without an append being tried.
        if (!FolderAvailable(folder)) {
            reason = WithErrorText(catalogue::kSystemLogDirectoryNotFound, folder);
        } else if (const int error = platform::AppendToFile(fileName, lines); error != 0) {
            reason = fileName + ": " + platform::ErrnoText(error);
        }
        // Success while a loss is pending ends the outage. The message is kept in told and printed
        // after the lock is released, so writing to standard error never holds up other threads'
        // logging.
        if (reason.empty() && loss) {
            gOutage.Recovered();
            told = "The diagnostic log is written again; " + *loss;
        } else if (!reason.empty() && gOutage.Failed(now, 1, reason)) {
            told = WithErrorText(catalogue::kSystemLogFileInvalid, reason) +
                   "; its lines are dropped and counted, and it is tried again every " +
                   std::to_string(OutputOutage::kRest.count()) + " seconds.";
        }
    }
    if (!told.empty()) {
        std::fprintf(stderr, "%s\n", told.c_str());
    }
}

}  // namespace trevalon
