/*
 * Tests for the diagnostic log. WriteDiagnostic appends lines that end in CR LF to a file for each
 * day in the installation's log folder, and each line is stamped with the time from FixedClock and
 * tagged by DiagnosticTag. Tests that write set up a TempInstallation and a FixedClock first, so
 * the file name and every stamp are known in advance. PointDiagnosticLog applies changed settings,
 * such as the debug switch and the file prefix. The later tests cover a removed folder, and a log
 * that cannot be written: it rests, reports on standard error, and writes a loss line once it
 * works again.
 */
#include "foundation/diagnostic_log.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "foundation/engine_settings.h"
#include "foundation/program_end.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using testing::FixedClock;
using testing::ReadWholeFile;
using testing::TempInstallation;

// The date gives the file name system_2009-03-14.log and the time gives every stamp "08:00:04".
constexpr LocalTime kMorning{2009, 3, 14, 8, 0, 4};

TEST(DiagnosticLog, WritesDatedFileWithTaggedCrLfLines) {
    TempInstallation installation;
    FixedClock clock(kMorning);
    WriteDiagnostic("Application starts.", kLevelInfo);
    WriteDiagnostic("ERR00201 : Backup SysLog file is invalid.", kLevelWarning);
    // Level 9 has no tag, but the line is still written; the empty tag leaves two spaces between
    // the time and the text.
    WriteDiagnostic("odd level", 9);
    EXPECT_EQ(ReadWholeFile(installation.LogFolder() + "system_2009-03-14.log"),
              "2009-03-14 08:00:04 [INFO] Application starts.\r\n"
              "2009-03-14 08:00:04 [WARMING] ERR00201 : Backup SysLog file is invalid.\r\n"
              "2009-03-14 08:00:04  odd level\r\n");
}

// Only the ends of the tagged range (1 and 8) and level 4 are checked by name; 0 and 9 fall
// outside and give an empty tag.
TEST(DiagnosticLog, TagsForEveryLevel) {
    EXPECT_EQ(DiagnosticTag(1), "[DEBUG]");
    EXPECT_EQ(DiagnosticTag(4), "[WARMING]");
    EXPECT_EQ(DiagnosticTag(8), "[EMERGENCY]");
    EXPECT_EQ(DiagnosticTag(0), "");
    EXPECT_EQ(DiagnosticTag(9), "");
}

// The file is chosen from the clock at each write, so a line one second after 23:59:59 goes to the
// next day's file.
TEST(DiagnosticLog, MidnightStartsANewFile) {
    TempInstallation installation;
    FixedClock clock({2009, 3, 14, 23, 59, 59});
    WriteDiagnostic("before", kLevelInfo);
    clock.Set(LocalTime{2009, 3, 15, 0, 0, 0});
    WriteDiagnostic("after", kLevelInfo);
    EXPECT_EQ(ReadWholeFile(installation.LogFolder() + "system_2009-03-14.log"),
              "2009-03-14 23:59:59 [INFO] before\r\n");
    EXPECT_EQ(ReadWholeFile(installation.LogFolder() + "system_2009-03-15.log"),
              "2009-03-15 00:00:00 [INFO] after\r\n");
}

// A debug-level line is dropped until settings with isDebug are pointed at, so the file holds only
// "shown".
TEST(DiagnosticLog, DebugLinesOnlyWhenDebugIsOn) {
    TempInstallation installation;
    FixedClock clock(kMorning);
    WriteDiagnostic("hidden", kLevelDebug);
    // Editing this copy changes nothing until it is passed to PointDiagnosticLog.
    EngineSettings settings = installation.Settings();
    settings.System.isDebug = true;
    PointDiagnosticLog(settings);
    WriteDiagnostic("shown", kLevelDebug);
    EXPECT_EQ(ReadWholeFile(installation.LogFolder() + "system_2009-03-14.log"),
              "2009-03-14 08:00:04 [DEBUG] shown\r\n");
}

TEST(DiagnosticLog, EmptyPrefixAndCustomPrefix) {
    TempInstallation installation;
    FixedClock clock(kMorning);
    EngineSettings settings = installation.Settings();
    // An empty prefix falls back to "system_", the same name the default gives.
    settings.SystemLog.Filename = "";
    PointDiagnosticLog(settings);
    WriteDiagnostic("a", kLevelInfo);
    settings.SystemLog.Filename = "diag-";
    PointDiagnosticLog(settings);
    WriteDiagnostic("b", kLevelInfo);
    EXPECT_TRUE(std::filesystem::exists(installation.LogFolder() + "system_2009-03-14.log"));
    EXPECT_TRUE(std::filesystem::exists(installation.LogFolder() + "diag-2009-03-14.log"));
}

// The folder is removed before the first write, and that write makes it again without asking the
// program to end.
TEST(DiagnosticLog, DeletedFolderIsCreatedAgain) {
    TempInstallation installation;
    FixedClock clock(kMorning);
    std::filesystem::remove_all(installation.LogFolder());
    WriteDiagnostic("still here", kLevelInfo);
    EXPECT_EQ(ReadWholeFile(installation.LogFolder() + "system_2009-03-14.log"),
              "2009-03-14 08:00:04 [INFO] still here\r\n");
    EXPECT_FALSE(ProgramEndRequested());
}

// A log that cannot be written never ends the program: it rests, counts what it drops, tells
// standard error, and its first line written again says what was lost.
TEST(DiagnosticLog, AnUnwritableLogRestsAndSaysWhatItLost) {
    namespace fs = std::filesystem;
    // Each case breaks the log in its own way and returns the reason text that the loss line must
    // repeat.
    struct Case {
        const char* name;
        // Breaks the log for `file` in `folder`; returns what the loss line names as its reason.
        std::function<std::string(const std::string& folder, const std::string& file)> breakLog;
    };
    const Case cases[] = {
        {"file replaced by a folder",
         [](const std::string&, const std::string& file) {
             // A directory at the file's path makes opening fail with "Is a directory".
             fs::create_directory(file);
             return file + ": Is a directory";
         }},
        {"folder replaced by a file",
         [](const std::string& folder, const std::string&) {
             fs::remove_all(folder);
             // The folder without its trailing slash becomes an empty file, so the folder cannot
             // be made again.
             testing::WriteWholeFile(folder.substr(0, folder.size() - 1), "");
             return "ERR00205 : System log directory not found. : " + folder;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempInstallation installation;
        FixedClock clock(kMorning);
        const std::string folder = installation.LogFolder();
        const std::string file = folder + "system_2009-03-14.log";
        // The log is broken before capturing starts, so only the log's own report reaches the
        // captured text.
        const std::string reason = c.breakLog(folder, file);
        ::testing::internal::CaptureStderr();
        // The first failure reports once on standard error; the write nine seconds later falls
        // inside the 10-second rest and adds no second report, yet both lines are counted.
        WriteDiagnostic("lost", kLevelInfo);
        clock.Set(LocalTime{2009, 3, 14, 8, 0, 13});
        WriteDiagnostic("dropped while resting", kLevelInfo);
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ProgramEndRequested());
        EXPECT_EQ(told, "ERR00202 : System log file is invalid. : " + reason +
                            "; its lines are dropped and counted, and it is tried again every 10 "
                            "seconds.\n");

        // Repaired: the next line tried makes the folder again.
        fs::remove_all(folder.substr(0, folder.size() - 1));
        // 08:00:14 is ten seconds after the failure at 08:00:04, which is when the report promised
        // another try.
        clock.Set(LocalTime{2009, 3, 14, 8, 0, 14});
        ::testing::internal::CaptureStderr();
        WriteDiagnostic("back", kLevelInfo);
        // The count is 2 ("lost" and "dropped while resting"), and the time given is the first
        // failure, not the retry.
        const std::string loss = "2 lines lost since 2009-03-14 08:00:04: " + reason;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "The diagnostic log is written again; " + loss + "\n");
        // The file was removed with the folder, so it holds only the error-level loss line,
        // stamped at recovery, and then "back".
        EXPECT_EQ(ReadWholeFile(file),
                  "2009-03-14 08:00:14 [ERROR] ERR00202 : System log file is invalid. : " + loss +
                      "\r\n2009-03-14 08:00:14 [INFO] back\r\n");
    }
}

// The message text follows a fixed prefix and " : ".
TEST(UnhandledError, LineNamesTheSupportAddress) {
    EXPECT_EQ(UnhandledErrorLine("boom"),
              "ERROR : Please send this error message to support@trevalon.invalid for trouble "
              "solving. : boom");
}

}  // namespace
}  // namespace trevalon
