/*
 * Checks how SyslogTextFile writes records as lines of a daily backup file. The file name joins
 * the path, the prefix and the clock's date at writing. Each line is the timestamp, [source],
 * [facility], [severity] and content, ended by CRLF. Line breaks that could forge lines are
 * escaped, and a trailing stream line end is dropped once. A failed write is logged to the system
 * log instead of thrown, and the next good write reports how many lines were lost. Hold and
 * Release bracket batches, whose lines are written at Flush or at the last Release.
 */
#include "engine/text_file/syslog_text_file.h"

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/engine_settings.h"
#include "platform/errno_text.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using testing::FixedClock;
using testing::ReadWholeFile;
using testing::TempInstallation;

constexpr LocalTime kMorning{2009, 3, 14, 8, 0, 4};

// Every record has facility Local Use Zero and severity Notice; the line shows the names, so each
// expected line contains "[Local Use Zero] [Notice]".
SyslogRecord Record(std::string timeStamp, std::string source, std::string content) {
    SyslogRecord record;
    record.timeStamp = std::move(timeStamp);
    record.source = std::move(source);
    record.facility = sfLocalUseZero;
    record.severity = slNotice;
    record.facilityName = "Local Use Zero";
    record.severityName = "Notice";
    record.content = std::move(content);
    return record;
}

TEST(SyslogTextFile, AppendsCrLfLinesToTheFileOfTheDayOfWriting) {
    TempInstallation installation;
    EngineSettings settings = installation.Settings();
    SyslogTextFile file;
    FixedClock clock(kMorning);
    file.Append(settings, Record("2009-03-14 08:00:04", "192.168.1.20", "link up"));
    // A header from another day is still filed under the day of writing; a leading space
    // of the content stays.
    file.Append(settings, Record("2009-10-11 22:14:15", "mymachine", " 'su root' failed"));
    // Both lines go to the file of the clock's day.
    EXPECT_EQ(ReadWholeFile(installation.LogFolder() + "syslog_2009-03-14.log"),
              "2009-03-14 08:00:04 [192.168.1.20] [Local Use Zero] [Notice] link up\r\n"
              "2009-10-11 22:14:15 [mymachine] [Local Use Zero] [Notice]  'su root' failed\r\n");
    // No file is made for the record's own date.
    EXPECT_FALSE(std::filesystem::exists(installation.LogFolder() + "syslog_2009-10-11.log"));

    clock.Set(LocalTime{2009, 3, 15, 0, 0, 0});
    // Just after midnight, a record stamped the day before goes into the new day's file.
    file.Append(settings, Record("2009-03-14 23:59:59", "h", "late"));
    EXPECT_EQ(ReadWholeFile(installation.LogFolder() + "syslog_2009-03-15.log"),
              "2009-03-14 23:59:59 [h] [Local Use Zero] [Notice] late\r\n");
}

TEST(SyslogTextFile, PathAndPrefixAreUsedUnchanged) {
    TempInstallation installation;
    EngineSettings settings = installation.Settings();
    SyslogTextFile file;
    FixedClock clock(kMorning);
    settings.FileBackup.FilenamePath = installation.LogFolder() + "backup";  // no separator
    settings.FileBackup.Filename = "messages-";
    file.Append(settings, Record("2009-03-14 08:00:04", "h", "x"));
    // Path, prefix, date and ".log" are joined as given, with no separator added, giving
    // "backupmessages-2009-03-14.log".
    EXPECT_EQ(ReadWholeFile(installation.LogFolder() + "backupmessages-2009-03-14.log"),
              "2009-03-14 08:00:04 [h] [Local Use Zero] [Notice] x\r\n");
}

TEST(SyslogTextFile, DisabledBackupWritesNothing) {
    TempInstallation installation;
    EngineSettings settings = installation.Settings();
    SyslogTextFile file;
    FixedClock clock(kMorning);
    settings.FileBackup.Enable = false;
    file.Append(settings, Record("2009-03-14 08:00:04", "h", "x"));
    // The folder stays empty; not even an empty file is created.
    EXPECT_TRUE(std::filesystem::is_empty(installation.LogFolder()));
}

TEST(SyslogTextFile, HostileTextCannotAddLinesOfItsOwn) {
    TempInstallation installation;
    EngineSettings settings = installation.Settings();
    SyslogTextFile file;
    FixedClock clock(kMorning);
    // The content tries to end its line and start a fake Emergency record from another source.
    const std::string forged = "ok\r\n2009-03-14 08:00:05 [10.0.0.1] [Kernel] [Emergency] forged";
    const std::string binary("tab\there \"quoted\" [x] \\ \xC3\xA9\xFF nul:\0:end", 37);
    // An LF in the source becomes "#012", and a CR and LF in the content become "#015" and "#012",
    // so the forged text stays inside one line.
    file.Append(settings, Record("2009-03-14 08:00:04", "evil\nhost", forged));
    // Tab, quotes, brackets, backslash, high bytes and NUL are written unchanged; the length 37
    // keeps the NUL and ":end" in the string.
    file.Append(settings, Record("2009-03-14 08:00:04", "h", binary));
    EXPECT_EQ(ReadWholeFile(installation.LogFolder() + "syslog_2009-03-14.log"),
              "2009-03-14 08:00:04 [evil#012host] [Local Use Zero] [Notice] ok#015#0122009-03-14 "
              "08:00:05 [10.0.0.1] [Kernel] [Emergency] forged\r\n"
              "2009-03-14 08:00:04 [h] [Local Use Zero] [Notice] " +
                  binary + "\r\n");
}

TEST(SyslogTextFile, StreamTrailerEndsTheLineOnce) {
    TempInstallation installation;
    EngineSettings settings = installation.Settings();
    SyslogTextFile file;
    FixedClock clock(kMorning);
    file.Append(settings, Record("2009-03-14 08:00:04", "h", "over tcp\n"));
    file.Append(settings, Record("2009-03-14 08:00:04", "h", "crlf\r\n"));
    // Only one trailing "\n" or "\r\n" is removed; the second LF of "two\n\n" is escaped as
    // "#012".
    file.Append(settings, Record("2009-03-14 08:00:04", "h", "two\n\n"));
    EXPECT_EQ(ReadWholeFile(installation.LogFolder() + "syslog_2009-03-14.log"),
              "2009-03-14 08:00:04 [h] [Local Use Zero] [Notice] over tcp\r\n"
              "2009-03-14 08:00:04 [h] [Local Use Zero] [Notice] crlf\r\n"
              "2009-03-14 08:00:04 [h] [Local Use Zero] [Notice] two#012\r\n");
}

TEST(SyslogTextFile, UnwritableFileIsLoggedAndNotRaised) {
    TempInstallation installation;
    EngineSettings settings = installation.Settings();
    SyslogTextFile file;
    FixedClock clock(kMorning);
    // This folder does not exist, so opening the file fails with ENOENT.
    settings.FileBackup.FilenamePath = installation.AppPath() + "/missing/";
    EXPECT_NO_THROW(file.Append(settings, Record("2009-03-14 08:00:04", "h", "x")));
    // The warning goes to system_<day>.log in the log folder, stamped with the clock time and
    // ending with the errno text.
    EXPECT_EQ(ReadWholeFile(installation.LogFolder() + "system_2009-03-14.log"),
              "2009-03-14 08:00:04 [WARMING] ERR00201 : Backup SysLog file is invalid. : " +
                  platform::ErrnoText(ENOENT) + "\r\n");
}

// A file that cannot be written is warned about once and rests: the lines of the next seconds are
// dropped and counted, and once it is written again the diagnostic log says how many were lost.
TEST(SyslogTextFile, AFailedFileRestsAndSaysWhatItLost) {
    TempInstallation installation;
    EngineSettings settings = installation.Settings();
    SyslogTextFile file;
    FixedClock clock(kMorning);
    const std::string folder = installation.AppPath() + "/missing/";
    settings.FileBackup.FilenamePath = folder;
    // First failure: the warning is logged at once.
    file.Append(settings, Record("2009-03-14 08:00:04", "h", "one"));
    file.Hold();
    // Appended while held and still lost, so it counts among the lost lines.
    file.Append(settings, Record("2009-03-14 08:00:04", "h", "two"));
    file.Release();
    clock.Set(LocalTime{2009, 3, 14, 8, 0, 13});
    // Nine seconds later the folder is still missing, so this line is dropped as well, with no
    // further warning.
    file.Append(settings, Record("2009-03-14 08:00:13", "h", "three"));
    std::filesystem::create_directory(folder);
    clock.Set(LocalTime{2009, 3, 14, 8, 0, 14});
    // With the folder created, this write succeeds. The second warning counts "one", "two" and
    // "three" as lost since the first failure and names the full path and the error.
    file.Append(settings, Record("2009-03-14 08:00:14", "h", "four"));
    EXPECT_EQ(ReadWholeFile(folder + "syslog_2009-03-14.log"),
              "2009-03-14 08:00:14 [h] [Local Use Zero] [Notice] four\r\n");
    EXPECT_EQ(ReadWholeFile(installation.LogFolder() + "system_2009-03-14.log"),
              "2009-03-14 08:00:04 [WARMING] ERR00201 : Backup SysLog file is invalid. : " +
                  platform::ErrnoText(ENOENT) +
                  "\r\n2009-03-14 08:00:14 [WARMING] ERR00201 : Backup SysLog file is invalid. : 3 "
                  "lines lost since 2009-03-14 08:00:04: " +
                  folder + "syslog_2009-03-14.log: " + platform::ErrnoText(ENOENT) + "\r\n");
}

// While a receiver holds the file, a batch's lines are written together at its flush; lines still
// go to the file of the day they were received on, in order.
TEST(SyslogTextFile, HeldLinesAreWrittenAtTheFlushAndKeepTheirDay) {
    TempInstallation installation;
    EngineSettings settings = installation.Settings();
    SyslogTextFile file;
    // One second before midnight, so later lines can cross into the next day.
    FixedClock clock(LocalTime{2009, 3, 14, 23, 59, 59});
    const std::string today = installation.LogFolder() + "syslog_2009-03-14.log";
    const std::string tomorrow = installation.LogFolder() + "syslog_2009-03-15.log";
    file.Hold();
    file.Append(settings, Record("2009-03-14 23:59:59", "h", "one"));
    file.Append(settings, Record("2009-03-14 23:59:59", "h", "two"));
    // Held lines are not written before Flush.
    EXPECT_EQ(ReadWholeFile(today), "");
    // Flush writes the batch in the order it was appended.
    file.Flush();
    EXPECT_EQ(ReadWholeFile(today),
              "2009-03-14 23:59:59 [h] [Local Use Zero] [Notice] one\r\n"
              "2009-03-14 23:59:59 [h] [Local Use Zero] [Notice] two\r\n");
    file.Append(settings, Record("2009-03-14 23:59:59", "h", "three"));
    clock.Set(LocalTime{2009, 3, 15, 0, 0, 0});
    // Appended after midnight while held, yet it must reach the 15th's file while "three" stays
    // with the 14th.
    file.Append(settings, Record("2009-03-15 00:00:00", "h", "four"));
    // A second receiver's hold keeps the file held after the first lets go.
    file.Hold();
    file.Release();
    // When the first hold is released, "four" is already in tomorrow's file; "five", appended
    // afterwards, waits for the last Release.
    EXPECT_EQ(ReadWholeFile(tomorrow),
              "2009-03-15 00:00:00 [h] [Local Use Zero] [Notice] four\r\n");
    file.Append(settings, Record("2009-03-15 00:00:00", "h", "five"));
    file.Release();
    // After the last Release, each day's file holds its lines in append order.
    EXPECT_EQ(ReadWholeFile(today),
              "2009-03-14 23:59:59 [h] [Local Use Zero] [Notice] one\r\n"
              "2009-03-14 23:59:59 [h] [Local Use Zero] [Notice] two\r\n"
              "2009-03-14 23:59:59 [h] [Local Use Zero] [Notice] three\r\n");
    EXPECT_EQ(ReadWholeFile(tomorrow),
              "2009-03-15 00:00:00 [h] [Local Use Zero] [Notice] four\r\n"
              "2009-03-15 00:00:00 [h] [Local Use Zero] [Notice] five\r\n");
    // Unheld, each line is written at once.
    file.Append(settings, Record("2009-03-15 00:00:00", "h", "six"));
    // With no hold, the line is in the file before the next call.
    EXPECT_NE(ReadWholeFile(tomorrow).find("six"), std::string::npos);
}

}  // namespace
}  // namespace trevalon
