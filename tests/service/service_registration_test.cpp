/*
 * Checks the service unit that UnitForInstallation derives from the engine settings: the folders
 * it may write, whether it hides home folders, and the executable path and user it runs as. A
 * second test checks that turning TLS on adds the certificate and key to the files the service
 * reads. It also checks that TLS on lifts the home protection, since the key lies under /home.
 */
#include "service/service_registration.h"

#include <gtest/gtest.h>

namespace trevalon {
namespace {

// One installation and the unit it must yield: writable lists the expected folders in order, and
// protectHome the expected flag.
struct InstallationCase {
    const char* appPath;
    const char* syslogPrefix;
    bool fileBackup;
    std::vector<std::string> writable;
    bool protectHome;
};

TEST(ServiceRegistration, TheUnitWritesTheLogAndSyslogFoldersAndHidesHomesUnlessNeeded) {
    // The syslog folder is the prefix up to its last slash, so "/var/log/remote/syslog_" gives
    // "/var/log/remote/". That folder is added only with file backup on, and only when it differs
    // from the log folder. An installation or syslog folder under /home or /root leaves home
    // folders visible.
    const std::vector<InstallationCase> cases = {
        {"/opt/t", "/opt/t/log/syslog_", true, {"/opt/t/log/"}, true},
        {"/opt/t", "/var/log/remote/syslog_", true, {"/opt/t/log/", "/var/log/remote/"}, true},
        {"/opt/t", "/var/log/remote/syslog_", false, {"/opt/t/log/"}, true},
        {"/home/ops/t", "/home/ops/t/log/syslog_", true, {"/home/ops/t/log/"}, false},
        {"/opt/t", "/root/syslog/", true, {"/opt/t/log/", "/root/syslog/"}, false},
    };
    for (const InstallationCase& installation : cases) {
        EngineSettings settings;
        settings.AppPath = installation.appPath;
        settings.LogFolder = std::string(installation.appPath) + "/log/";
        settings.FileBackup.FilenamePath = installation.syslogPrefix;
        settings.FileBackup.Enable = installation.fileBackup;
        const platform::ServiceUnit unit = UnitForInstallation(settings, "/x/TrevalonService");
        EXPECT_EQ(unit.executablePath, "/x/TrevalonService");
        EXPECT_EQ(unit.user, "trevalon");
        // Streaming the prefix or the path names the failing case, since every case runs inside
        // one test.
        EXPECT_EQ(unit.writableFolders, installation.writable) << installation.syslogPrefix;
        EXPECT_EQ(unit.protectHome, installation.protectHome) << installation.appPath;
    }
}

TEST(ServiceRegistration, TheServiceMustReadTheTlsFilesWhereverTheyAre) {
    EngineSettings settings;
    settings.AppPath = "/opt/t";
    settings.LogFolder = "/opt/t/log/";
    settings.FileBackup.FilenamePath = "/opt/t/log/syslog_";
    settings.System.SysLogTLSCertFile = "/etc/trevalon/server.pem";
    settings.System.SysLogTLSKeyFile = "/home/ops/server.key";
    // With TLS off the key under /home does not count, so homes stay hidden.
    EXPECT_TRUE(UnitForInstallation(settings, "/x/TrevalonService").protectHome);
    const std::vector<std::string> withoutTls = FilesTheServiceReads(settings, "/x/Service");
    settings.System.SysLogTLSEnable = true;
    EXPECT_FALSE(UnitForInstallation(settings, "/x/TrevalonService").protectHome);
    std::vector<std::string> expected = withoutTls;
    // The two TLS files go in after the first two entries, certificate before key, with the rest
    // of the list unchanged.
    expected.insert(expected.begin() + 2, {"/etc/trevalon/server.pem", "/home/ops/server.key"});
    EXPECT_EQ(FilesTheServiceReads(settings, "/x/Service"), expected);
}

}  // namespace
}  // namespace trevalon
