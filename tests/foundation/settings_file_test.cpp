/*
 * Tests that read and save the INI settings file, then fit the connection caps to the process's
 * file limit and look up the local host name and address. The ReadFile helper writes SysInit.ini
 * into a TempInstallation's conf folder and reads it into fresh EngineSettings. Reading keeps
 * defaults for missing or unreadable values, corrects values out of range, and writes warnings to
 * the dated diagnostic log, which the tests read back under a FixedClock. Saving rewrites known
 * keys in their own spelling and keeps foreign lines. DiscoverLocalIdentity takes an injected
 * HostLookup, so its failures can be forced.
 */
#include "foundation/settings_file.h"

#include <filesystem>
#include <optional>
#include <string>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "foundation/descriptor_budget.h"
#include "foundation/local_identity.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using testing::ReadWholeFile;
using testing::TempInstallation;
using testing::WriteWholeFile;

// AppPath is set before reading because defaults such as the backup path are expected to match the
// installation's log folder.
EngineSettings ReadFile(const TempInstallation& installation, const std::string& content) {
    WriteWholeFile(installation.ConfFolder() + "SysInit.ini", content);
    EngineSettings settings;
    settings.AppPath = installation.AppPath();
    settings.IniFileName = installation.ConfFolder() + "SysInit.ini";
    ReadSettingsFile(settings);
    return settings;
}

// When there is no file, reading marks the first run and fills in defaults, but does not create
// the file.
TEST(SettingsFile, MissingFileGivesDefaultsAndFirstRunWithoutWriting) {
    TempInstallation installation;
    EngineSettings settings;
    settings.AppPath = installation.AppPath();
    settings.IniFileName = installation.ConfFolder() + "SysInit.ini";
    ReadSettingsFile(settings);
    EXPECT_TRUE(settings.FirstRun);
    EXPECT_FALSE(std::filesystem::exists(settings.IniFileName));
    EXPECT_FALSE(settings.System.isDebug);
    EXPECT_TRUE(settings.System.InitStart);
    EXPECT_TRUE(settings.System.SysLogUDPEnable);
    EXPECT_EQ(settings.System.SysLogPort, "514");
    EXPECT_EQ(settings.System.SysLogBufferSize, 8192);
    EXPECT_EQ(settings.System.SysLogMessageIPType, 1);
    EXPECT_FALSE(settings.System.SysLogTCPEnable);
    EXPECT_EQ(settings.System.SysLogTCPPort, "1468");
    EXPECT_EQ(settings.System.SysLogTCPTimeout, 5000);
    EXPECT_EQ(settings.Database.Host, "localhost");
    EXPECT_EQ(settings.Database.Port, "3306");
    EXPECT_EQ(settings.Database.DBUsername, "root");
    EXPECT_EQ(settings.Database.DBPassword, "");
    EXPECT_EQ(settings.SystemLog.Filename, "system_");
    // This default depends on AppPath, which is why the helpers set AppPath before reading.
    EXPECT_EQ(settings.FileBackup.FilenamePath, installation.LogFolder());
    EXPECT_EQ(settings.FileBackup.Filename, "syslog_");
    EXPECT_EQ(settings.DbBackup.Type, "MySQL");
    EXPECT_EQ(settings.DbBackup.Connections, 8);
    EXPECT_EQ(settings.DbBackup.SpoolLimitMB, 1024);
    EXPECT_EQ(settings.Alarming.NoConcurrentAlarm, 500);
    EXPECT_EQ(settings.Alarming.NoQueuingAlarm, 1000);
    EXPECT_EQ(settings.Alarming.QueningSecond, 600);
    EXPECT_EQ(settings.System.WindowWidth, 800);
    EXPECT_EQ(settings.System.ShowLogItem, 100);
    EXPECT_EQ(settings.MessageColours[0], "Black");
}

// Values below a minimum or not wholly numeric give the default rather than a clamp:
// SysLogBufferSize=100 becomes 8192 and "12x" becomes 600. The rules differ per key, so
// WindowHeight=0 is kept while WindowWidth=-1 gives 800.
TEST(SettingsFile, CorrectionsAndUnreadableValues) {
    TempInstallation installation;
    const EngineSettings settings = ReadFile(installation,
                                             "[System]\n"
                                             "SysLogBufferSize=100\n"
                                             "SysLogTCPTimeout=0\n"
                                             "SysLogMaxMessageSize=100\n"
                                             "SysLogTLSHandshakeTimeout=0\n"
                                             "SysLogMessageIPType=-3\n"
                                             "WindowWidth=-1\n"
                                             "WindowHeight=0\n"
                                             "[Alarming]\n"
                                             "NoQueuingAlarm=abc\n"
                                             "NoConcurrentAlarm=-5\n"
                                             "QueningSecond=12x\n"
                                             "[System Log]\n"
                                             "HouseKeepDay=0\n"
                                             "[SysLog DB Backup]\n"
                                             "HouseKeepDay=30\n"
                                             "Connections=0\n"
                                             "SpoolLimitMB=-1\n");
    // A file exists, even one with bad values, so this is not a first run.
    EXPECT_FALSE(settings.FirstRun);
    EXPECT_EQ(settings.System.SysLogBufferSize, 8192);
    EXPECT_EQ(settings.System.SysLogTCPTimeout, 5000);
    EXPECT_EQ(settings.System.SysLogMaxMessageSize, 2048);
    EXPECT_EQ(settings.System.SysLogTLSHandshakeTimeout, 10000);
    EXPECT_EQ(settings.System.SysLogMessageIPType, 1);
    EXPECT_EQ(settings.System.WindowWidth, 800);
    EXPECT_EQ(settings.System.WindowHeight, 0);
    EXPECT_EQ(settings.Alarming.NoQueuingAlarm, 1000);
    EXPECT_EQ(settings.Alarming.NoConcurrentAlarm, 500);
    EXPECT_EQ(settings.Alarming.QueningSecond, 600);
    // HouseKeepDay=0 in [System Log] gives 7, while 30 in [SysLog DB Backup] is kept, so each
    // section is checked on its own.
    EXPECT_EQ(settings.SystemLog.HouseKeepDay, 7);
    EXPECT_EQ(settings.DbBackup.HouseKeepDay, 30);
    EXPECT_EQ(settings.DbBackup.Connections, 8);
    EXPECT_EQ(settings.DbBackup.SpoolLimitMB, 1024);
}

// A retention beyond ten years is kept to ten years and named in the diagnostic log: a huge one
// once made housekeeping delete every row and a large one stopped the start-up.
TEST(SettingsFile, HouseKeepDaysAreKeptWithinTenYearsWithAWarningNamingTheKey) {
    // Each case writes the value to all three sections and expects the days that result, plus a
    // fragment of the DB-backup warning, where empty means the log must stay empty.
    const struct {
        std::string value;
        int days;
        std::string warning;
    } cases[] = {
        {"2147483647", 3650,
         "HouseKeepDay=2147483647 of section SysLog DB Backup is out of range"
         " 1 to 3650; 3650 is used."},
        {"10000", 3650, "HouseKeepDay=10000 of section SysLog DB Backup is out of range"},
        {"-2147483648", 7, "HouseKeepDay=-2147483648 of section SysLog DB Backup"},
        {"3650", 3650, ""},
        {"1", 1, ""},
    };
    // A fresh installation for each case keeps the log file limited to that case's warnings.
    for (const auto& [value, days, warning] : cases) {
        TempInstallation installation;
        testing::FixedClock clock({2009, 3, 14, 8, 0, 4});
        const EngineSettings settings =
            ReadFile(installation, "[System Log]\nHouseKeepDay=" + value +
                                       "\n[SysLog File Backup]\nHouseKeepDay=" + value +
                                       "\n[SysLog DB Backup]\nHouseKeepDay=" + value + "\n");
        EXPECT_EQ(settings.SystemLog.HouseKeepDay, days) << value;
        EXPECT_EQ(settings.FileBackup.HouseKeepDay, days) << value;
        EXPECT_EQ(settings.DbBackup.HouseKeepDay, days) << value;
        const std::string log = ReadWholeFile(installation.LogFolder() + "system_2009-03-14.log");
        if (warning.empty()) {
            EXPECT_EQ(log, "") << value;
            continue;
        }
        // Correction warnings are logged at warning level after the prefix "System init file: ".
        EXPECT_NE(log.find("[WARMING] System init file: " + warning), std::string::npos) << log;
        // The other two sections are warned about too; only the "out of range" part of their text
        // is checked.
        for (const char* section : {"System Log", "SysLog File Backup"}) {
            EXPECT_NE(log.find(" of section " + std::string(section) + " is out of range"),
                      std::string::npos)
                << log;
        }
    }
}

// Lines starting with ';' are comments. Section and key names ignore letter case, and spaces
// around the value are trimmed. For a repeated key the first value wins (5514, not 9999).
// ISDEBUG=7 reads as true, "yes" leaves SysLogTCPEnable false, and surrounding quotes are removed
// while an inner '=' is kept.
TEST(SettingsFile, ProfileSemantics) {
    TempInstallation installation;
    const EngineSettings settings = ReadFile(installation,
                                             "; written by hand\r\n"
                                             "[system]\r\n"
                                             "ISDEBUG = 7\r\n"
                                             "sysLogUdpEnable=0\r\n"
                                             "SysLogPort = 5514 \r\n"
                                             "SysLogPort=9999\r\n"
                                             "SysLogMessageIPType=2\r\n"
                                             "SysLogTCPEnable=yes\r\n"
                                             "[DATABASE]\r\n"
                                             "dbpassword=\"se=cret\"\r\n"
                                             "[System]\r\n"
                                             "InitStart=0\r\n"
                                             "[Message]\r\n"
                                             "uucp=Red\r\n"
                                             "ClockDaemonOne=Blue\r\n");
    EXPECT_TRUE(settings.System.isDebug);
    EXPECT_FALSE(settings.System.SysLogUDPEnable);
    EXPECT_EQ(settings.System.SysLogPort, "5514");
    EXPECT_EQ(settings.System.SysLogMessageIPType, 2);
    EXPECT_FALSE(settings.System.SysLogTCPEnable);
    EXPECT_EQ(settings.Database.DBPassword, "se=cret");
    // The first of two [System] sections wins, as with Windows profiles.
    EXPECT_TRUE(settings.System.InitStart);
    // Colour keys index MessageColours in wire order: UUCP is 8 and ClockDaemonOne is 9, whatever
    // the enum's declared order.
    EXPECT_EQ(settings.MessageColours[8], "Red");
    EXPECT_EQ(settings.MessageColours[9], "Blue");
}

TEST(SettingsFile, GarbageFileLoadsWithDefaults) {
    TempInstallation installation;
    // Subtracting one from sizeof drops only the literal's closing NUL, so the embedded NULs, bad
    // bytes, unclosed brackets and keys with no '=' all reach the reader, which still loads with
    // defaults.
    const char garbage[] = "\x01\xff[[[=\n=\n[System\nSysLogPort\n\0\0=\n";
    const EngineSettings settings =
        ReadFile(installation, std::string(garbage, sizeof garbage - 1));
    EXPECT_EQ(settings.System.SysLogPort, "514");
    EXPECT_EQ(settings.Alarming.NoConcurrentAlarm, 500);
}

// A directory at the file's path cannot be read: the failure is logged as ERR00203 with the
// system's error text, and the defaults stay.
TEST(SettingsFile, UnreadableFileIsLoggedAndDefaultsStay) {
    TempInstallation installation;
    testing::FixedClock clock({2009, 3, 14, 8, 0, 4});
    std::filesystem::create_directory(installation.ConfFolder() + "SysInit.ini");
    EngineSettings settings;
    settings.AppPath = installation.AppPath();
    settings.IniFileName = installation.ConfFolder() + "SysInit.ini";
    ReadSettingsFile(settings);
    EXPECT_EQ(settings.System.SysLogPort, "514");
    EXPECT_EQ(ReadWholeFile(installation.LogFolder() + "system_2009-03-14.log"),
              "2009-03-14 08:00:04 [WARMING] ERR00203 : System init file not found. : " +
                  settings.IniFileName + ": Is a directory\r\n");
}

// Saving writes every key except isDebug, so a debug switch is never saved. A password containing
// ';' and '=' must survive the round trip, and colour index 23 is saved under LocalUseSeven.
TEST(SettingsFile, SaveWritesEveryKeyButIsDebugAndReadsBack) {
    TempInstallation installation;
    EngineSettings settings;
    settings.AppPath = installation.AppPath();
    settings.IniFileName = installation.ConfFolder() + "SysInit.ini";
    ReadSettingsFile(settings);
    settings.System.isDebug = true;
    settings.System.SysLogPort = "5140";
    settings.System.SysLogTCPEnable = true;
    settings.System.RunAsWinService = true;
    settings.Database.DBPassword = "p;a=ss";
    settings.Alarming.QueningSecond = 42;
    settings.MessageColours[23] = "Green";
    ASSERT_TRUE(SaveSettings(settings));

    const std::string text = ReadWholeFile(settings.IniFileName);
    EXPECT_EQ(text.find("isDebug"), std::string::npos);
    EXPECT_NE(text.find("runAsWinService=1\n"), std::string::npos);
    EXPECT_NE(text.find("[SysLog File Backup]\n"), std::string::npos);
    EXPECT_NE(text.find("LocalUseSeven=Green\n"), std::string::npos);

    // Fresh settings ensure that only values read from the saved file can make these checks pass.
    EngineSettings reread;
    reread.AppPath = installation.AppPath();
    reread.IniFileName = settings.IniFileName;
    ReadSettingsFile(reread);
    EXPECT_FALSE(reread.System.isDebug);
    EXPECT_EQ(reread.System.SysLogPort, "5140");
    EXPECT_TRUE(reread.System.SysLogTCPEnable);
    EXPECT_TRUE(reread.System.RunAsWinService);
    EXPECT_EQ(reread.Database.DBPassword, "p;a=ss");
    EXPECT_EQ(reread.Alarming.QueningSecond, 42);
    EXPECT_EQ(reread.MessageColours[23], "Green");
    EXPECT_EQ(reread.FileBackup.FilenamePath, installation.LogFolder());
}

// In an existing file, the foreign [Vendor] section and the CR LF line ends are kept, and the
// section header keeps its own case. The key is rewritten as SysLogPort; rfind at position 0
// checks that the text is a prefix.
TEST(SettingsFile, SaveKeepsForeignLinesAndLineEnds) {
    TempInstallation installation;
    const std::string path = installation.ConfFolder() + "SysInit.ini";
    WriteWholeFile(path, "[Vendor]\r\nKeep=me\r\n[system]\r\nsyslogport=1\r\n");
    EngineSettings settings;
    settings.AppPath = installation.AppPath();
    settings.IniFileName = path;
    ReadSettingsFile(settings);
    ASSERT_TRUE(SaveSettings(settings));
    const std::string text = ReadWholeFile(path);
    EXPECT_EQ(text.rfind("[Vendor]\r\nKeep=me\r\n[system]\r\nSysLogPort=1\r\n", 0), 0u) << text;
}

// SaveSettings does not create the missing directory: it returns false and logs the same ERR00203
// code that a failed read uses.
TEST(SettingsFile, FailedSaveIsLogged) {
    TempInstallation installation;
    testing::FixedClock clock({2009, 3, 14, 8, 0, 4});
    EngineSettings settings;
    settings.AppPath = installation.AppPath();
    settings.IniFileName = installation.AppPath() + "/missing/SysInit.ini";
    EXPECT_FALSE(SaveSettings(settings));
    EXPECT_NE(ReadWholeFile(installation.LogFolder() + "system_2009-03-14.log")
                  .find("[WARMING] ERR00203 : System init file not found. : "),
              std::string::npos);
}

// Sizes and caps beyond what a peer may be allowed to take are lowered, with a warning naming the
// key; values within bounds, and the old corrections, warn about nothing.
TEST(SettingsFile, SizesAndCapsHaveCeilings) {
    // Each case is one [System] line, a pointer to the SystemSection field it sets, the value
    // expected there, and the exact warning text, or nullptr for none.
    struct Case {
        const char* line;
        int EngineSettings::SystemSection::*field;
        int expected;
        const char* warning;
    };
    using S = EngineSettings::SystemSection;
    // The ceilings are 65536 for the buffer, 1048576 for the message size, 65536 for TLS
    // connections and 256 for status HTTP; the ceiling itself is accepted. Values below a minimum,
    // such as 100, 0 or -1, quietly take their defaults (8192, 1000, 16, 10).
    const Case cases[] = {
        {"SysLogBufferSize=16777216", &S::SysLogBufferSize, 65536,
         "SysLogBufferSize=16777216 of section System is more than 65536; 65536 is used."},
        {"SysLogBufferSize=2147483647", &S::SysLogBufferSize, 65536,
         "SysLogBufferSize=2147483647 of section System is more than 65536; 65536 is used."},
        {"SysLogBufferSize=65536", &S::SysLogBufferSize, 65536, nullptr},
        {"SysLogBufferSize=100", &S::SysLogBufferSize, 8192, nullptr},
        {"SysLogMaxMessageSize=2000000000", &S::SysLogMaxMessageSize, 1048576,
         "SysLogMaxMessageSize=2000000000 of section System is more than 1048576; 1048576 is "
         "used."},
        {"SysLogMaxMessageSize=1048576", &S::SysLogMaxMessageSize, 1048576, nullptr},
        {"SysLogTCPMaxConnections=0", &S::SysLogTCPMaxConnections, 1000, nullptr},
        {"SysLogTCPMaxConnections=20", &S::SysLogTCPMaxConnections, 20, nullptr},
        {"SysLogTLSMaxConnections=100000", &S::SysLogTLSMaxConnections, 65536,
         "SysLogTLSMaxConnections=100000 of section System is more than 65536; 65536 is used."},
        {"StatusHTTPMaxConnections=0", &S::StatusHTTPMaxConnections, 16, nullptr},
        {"StatusHTTPMaxConnections=1000", &S::StatusHTTPMaxConnections, 256,
         "StatusHTTPMaxConnections=1000 of section System is more than 256; 256 is used."},
        {"StatusHTTPTimeout=-1", &S::StatusHTTPTimeout, 10, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempInstallation installation;
        testing::FixedClock clock({2009, 3, 14, 8, 0, 4});
        const EngineSettings settings =
            ReadFile(installation, std::string("[System]\n") + c.line + "\n");
        EXPECT_EQ(settings.System.*c.field, c.expected);
        // The log holds exactly one warning line, or nothing.
        EXPECT_EQ(ReadWholeFile(installation.LogFolder() + "system_2009-03-14.log"),
                  c.warning ? std::string("2009-03-14 08:00:04 [WARMING] System init file: ") +
                                  c.warning + "\r\n"
                            : "");
    }
}

// The receivers' caps must fit in the files the process may open beside its other needs
// (64 + NoConcurrentAlarm 500 + Connections 8 = 572 by default).
TEST(DescriptorBudget, CapsAreLoweredInProportionToFitTheLimit) {
    struct Case {
        std::uint64_t limit;
        int tcp, tls;
        int expectedTcp, expectedTls;
    };
    // The default caps need 572 + 1000 + 1000 = 2572, so a limit of 2572 fits exactly. At 1024
    // there is room for 452, split in proportion: 1000:1000 gives 226 each, and 900:100 gives
    // 406.8 and 45.2, rounded down to 406 and 45. The caps 300 + 100 = 400 fit within 452 and are
    // kept, and a limit of 100 leaves each cap at 1.
    const Case cases[] = {
        {65536, 1000, 1000, 1000, 1000}, {2572, 1000, 1000, 1000, 1000},
        {1024, 1000, 1000, 226, 226},    {1024, 300, 100, 300, 100},
        {1024, 900, 100, 406, 45},       {100, 1000, 1000, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        EngineSettings settings;
        settings.System.SysLogTCPMaxConnections = c.tcp;
        settings.System.SysLogTLSMaxConnections = c.tls;
        // A warning comes back only when a cap was lowered, and it names the limit and both caps
        // before and after.
        const std::optional<std::string> warning = FitConnectionsToLimit(settings, c.limit);
        EXPECT_EQ(settings.System.SysLogTCPMaxConnections, c.expectedTcp);
        EXPECT_EQ(settings.System.SysLogTLSMaxConnections, c.expectedTls);
        if (c.expectedTcp == c.tcp && c.expectedTls == c.tls) {
            EXPECT_EQ(warning, std::nullopt);
        } else {
            EXPECT_EQ(warning, "The process may open only " + std::to_string(c.limit) +
                                   " files: SysLogTCPMaxConnections is lowered from " +
                                   std::to_string(c.tcp) + " to " + std::to_string(c.expectedTcp) +
                                   " and SysLogTLSMaxConnections from " + std::to_string(c.tls) +
                                   " to " + std::to_string(c.expectedTls) + ".");
        }
    }
}

// systemd's default soft limit of 1024 files is raised as far as the hard limit allows.
TEST(DescriptorBudget, LoadingRaisesTheSoftLimitForTheCaps) {
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    // The soft limit cannot be raised above the hard limit, so the test is skipped when the hard
    // limit is under 2572.
    if (original.rlim_max != RLIM_INFINITY && original.rlim_max < 2572) {
        GTEST_SKIP() << "the hard limit is below what the default caps need";
    }
    rlimit lowered = original;
    lowered.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    EngineSettings settings;
    // The soft limit is raised to exactly the 2572 the default caps need, not to the hard limit,
    // so no cap is lowered and there is no warning.
    const std::optional<std::string> warning = FitConnectionsToDescriptorLimit(settings);
    rlimit raised{};
    getrlimit(RLIMIT_NOFILE, &raised);
    // The original limit is restored before any check, so a failing check never leaves the process
    // at 1024.
    setrlimit(RLIMIT_NOFILE, &original);
    EXPECT_EQ(warning, std::nullopt);
    EXPECT_EQ(raised.rlim_cur, 2572u);
    EXPECT_EQ(settings.System.SysLogTCPMaxConnections, 1000);
}

TEST(LocalIdentity, ResolvedNameGivesDottedAddress) {
    TempInstallation installation;
    EngineSettings settings;
    // The first function fills in the host name and returns 0 on success; the second resolves a
    // name to an address, or returns empty after setting its error text.
    DiscoverLocalIdentity(settings, HostLookup{[](std::string& name) {
                                                   name = "loghost";
                                                   return 0;
                                               },
                                               [](const std::string& name, std::string&) {
                                                   return name == "loghost" ? "10.1.2.3" : "";
                                               }});
    EXPECT_EQ(settings.HostName, "loghost");
    EXPECT_EQ(settings.LocalIP, "10.1.2.3");
}

// A failed lookup clears even a stale LocalIP and logs ERR00305 with the resolver's error text.
TEST(LocalIdentity, UnresolvableNameLeavesAddressEmptyAndLogs) {
    TempInstallation installation;
    testing::FixedClock clock({2009, 3, 14, 8, 0, 4});
    EngineSettings settings;
    settings.LocalIP = "stale";
    DiscoverLocalIdentity(settings, HostLookup{[](std::string& name) {
                                                   name = "nowhere";
                                                   return 0;
                                               },
                                               [](const std::string&, std::string& error) {
                                                   error = "Name or service not known";
                                                   return std::string();
                                               }});
    EXPECT_EQ(settings.LocalIP, "");
    EXPECT_EQ(ReadWholeFile(installation.LogFolder() + "system_2009-03-14.log"),
              "2009-03-14 08:00:04 [WARMING] ERR00305 : Network connection fail. : Name or "
              "service not known\r\n");
}

// ENETDOWN gives ERR00303, EINPROGRESS gives ERR00304, and EPERM adds no line. The resolver is
// nullptr, so a failure to get the host name must stop before any lookup.
TEST(LocalIdentity, HostNameFailuresChooseTheirMessage) {
    TempInstallation installation;
    testing::FixedClock clock({2009, 3, 14, 8, 0, 4});
    for (int error : {ENETDOWN, EINPROGRESS, EPERM}) {
        EngineSettings settings;
        DiscoverLocalIdentity(settings,
                              HostLookup{[error](std::string&) { return error; }, nullptr});
    }
    EXPECT_EQ(ReadWholeFile(installation.LogFolder() + "system_2009-03-14.log"),
              "2009-03-14 08:00:04 [WARMING] ERR00303 : Network is down.\r\n"
              "2009-03-14 08:00:04 [WARMING] ERR00304 : Network is in progress.\r\n");
}

// The real system lookup is used here; only the host name is checked, since the address depends on
// the machine.
TEST(LocalIdentity, ThisMachineHasAName) {
    TempInstallation installation;
    EngineSettings settings;
    DiscoverLocalIdentity(settings);
    EXPECT_FALSE(settings.HostName.empty());
}

}  // namespace
}  // namespace trevalon
