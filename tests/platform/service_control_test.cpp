/*
 * Tests ServiceControl in three parts: the systemd unit text that UnitText renders, that it
 * matches the unit the package installs, and that systemd-analyze accepts it when that tool is
 * present. The fixture builds a shell script standing in for systemctl that appends its arguments
 * to a call log, and exits 1 with a "Failed to <verb> unit" line on stderr once a marker file
 * exists. Commands return an empty string on success and an error text otherwise, and every
 * systemctl call carries --no-ask-password. Registered follows the presence of trevalon.service in
 * the unit folder.
 */
#include "platform/service_control.h"

#include <filesystem>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/command_runner.h"
#include "tests/support/temp_installation.h"

namespace trevalon::platform {
namespace {

using trevalon::testing::ReadWholeFile;
using trevalon::testing::TempInstallation;
using trevalon::testing::WriteWholeFile;

// Fields in order: executable, user, folders the service may write, and whether home folders are
// hidden. The second folder holds a space and a percent sign to test quoting, and "%" comes out as
// "%%" because systemd reads it as a specifier.
ServiceUnit OptUnit() {
    return {"/opt/trevalon/bin/TrevalonService",
            "trevalon",
            {"/opt/trevalon/log/", "/var/log/trevalon 100%/"},
            true};
}

TEST(ServiceUnitText, HardenedUnprivilegedServiceThatIsNotRestartedAfterARefusal) {
    EXPECT_EQ(ServiceControl::UnitText(OptUnit()),
              "[Unit]\n"
              "Description=Trevalon\n"
              "After=network-online.target mariadb.service\n"
              "Wants=network-online.target\n"
              "\n"
              "[Service]\n"
              "Type=notify\n"
              "NotifyAccess=main\n"
              "WatchdogSec=30\n"
              "ExecStart=\"/opt/trevalon/bin/TrevalonService\"\n"
              "ExecReload=/bin/kill -HUP $MAINPID\n"
              "User=trevalon\n"
              "Group=trevalon\n"
              "AmbientCapabilities=CAP_NET_BIND_SERVICE\n"
              "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n"
              "NoNewPrivileges=yes\n"
              "ProtectSystem=strict\n"
              "ReadWritePaths=\"/opt/trevalon/log/\" \"/var/log/trevalon 100%%/\"\n"
              "ProtectHome=yes\n"
              "PrivateTmp=yes\n"
              "PrivateDevices=yes\n"
              "PrivateMounts=yes\n"
              "ProtectKernelTunables=yes\n"
              "ProtectKernelModules=yes\n"
              "ProtectKernelLogs=yes\n"
              "ProtectControlGroups=yes\n"
              "ProtectClock=yes\n"
              "ProtectHostname=yes\n"
              "ProtectProc=invisible\n"
              "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK\n"
              "RestrictNamespaces=yes\n"
              "RestrictRealtime=yes\n"
              "RestrictSUIDSGID=yes\n"
              "RemoveIPC=yes\n"
              "LockPersonality=yes\n"
              "MemoryDenyWriteExecute=yes\n"
              "SystemCallArchitectures=native\n"
              "SystemCallFilter=@system-service\n"
              "SystemCallFilter=~@privileged\n"
              "SystemCallErrorNumber=EPERM\n"
              "UMask=0027\n"
              "LimitNOFILE=65536\n"
              "KillSignal=SIGTERM\n"
              "TimeoutStopSec=120\n"
              "Restart=on-failure\n"
              "RestartSec=5\n"
              "RestartPreventExitStatus=78\n"
              "\n"
              "[Install]\n"
              "WantedBy=multi-user.target\n");
    // Turning protectHome off still leaves home folders read-only rather than unprotected.
    ServiceUnit home = OptUnit();
    home.protectHome = false;
    EXPECT_NE(ServiceControl::UnitText(home).find("\nProtectHome=read-only\n"), std::string::npos);
}

TEST(ServiceUnitText, ThePackageInstallsTheUnitTheProgramRegisters) {
    // The packaged unit must be exactly what the program writes for the /opt install with its one
    // log folder, so a service registered from either source is the same.
    EXPECT_EQ(ReadWholeFile(TREVALON_PACKAGE_UNIT),
              ServiceControl::UnitText(
                  {"/opt/trevalon/bin/TrevalonService", "trevalon", {"/opt/trevalon/log/"}, true}));
}

TEST(ServiceUnitText, SystemdAcceptsTheUnit) {
    // RunCommand reports a nonzero exit code when the program cannot be started, so a missing tool
    // skips the test.
    if (RunCommand({"systemd-analyze", "--version"}).exitCode != 0) {
        GTEST_SKIP() << "systemd-analyze is not installed";
    }
    TempInstallation installation;
    ServiceUnit unit = OptUnit();
    unit.executablePath = "/bin/true";
    // The folder name mixes a space, a percent sign, double quotes and a backslash, so systemd
    // itself checks the escaping of ReadWritePaths.
    const std::string odd = installation.AppPath() + "/syslog 100%x \"q\" \\b/";
    std::filesystem::create_directory(odd);
    unit.writableFolders = {installation.LogFolder(), odd};
    const std::string path = installation.AppPath() + "/trevalon.service";
    WriteWholeFile(path, ServiceControl::UnitText(unit));
    const CommandResult verdict = RunCommand({"systemd-analyze", "verify", path});
    EXPECT_EQ(verdict.exitCode, 0) << verdict.output;
    // verify reports problems in a unit as "path:" lines, so none may name this file even when the
    // exit code is 0.
    EXPECT_EQ(verdict.output.find(path + ":"), std::string::npos) << verdict.output;
}

// A stand-in for systemctl that records its arguments and fails when told to.
class ServiceControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(UnitDirectory());
        WriteWholeFile(FakeSystemctl(),
                       "#!/bin/sh\necho \"$@\" >> " + CallLog() + "\nif [ -f " +
                           installation.AppPath() +
                           "/fail ]; then echo \"Failed to $2 unit\" >&2; exit 1; fi\n");
        // owner_all gives the script its execute bit; without it every call would fail to start.
        std::filesystem::permissions(FakeSystemctl(), std::filesystem::perms::owner_all);
    }
    std::string UnitDirectory() const { return installation.AppPath() + "/units"; }
    std::string FakeSystemctl() const { return installation.AppPath() + "/systemctl"; }
    std::string CallLog() const { return installation.AppPath() + "/calls"; }
    // Each call builds a fresh ServiceControl; all state lives in files, so separate objects see
    // the same unit and call log.
    ServiceControl Control() const { return ServiceControl(UnitDirectory(), FakeSystemctl()); }
    void MakeSystemctlFail() const { WriteWholeFile(installation.AppPath() + "/fail", ""); }
    // A unit of an existing user that writes no folder, so no access check can fail.
    static ServiceUnit UnwritableUnit() { return {"/bin/true", "root", {}, true}; }

    TempInstallation installation;
};

TEST_F(ServiceControlTest, InstallChecksTheUsersAccessThenWritesAndEnablesTheUnit) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "asking the kernel as another user needs root";
    }
    // "nobody" exists on every Debian system, so no user is created; it can read what all may
    // read and write nothing of root's.
    const std::string privateFolder = installation.AppPath() + "/private/";
    std::filesystem::create_directory(privateFolder);
    std::filesystem::permissions(privateFolder, std::filesystem::perms::owner_all);
    const std::string openFolder = installation.AppPath() + "/open/";
    std::filesystem::create_directory(openFolder);
    std::filesystem::permissions(openFolder, std::filesystem::perms::all);
    // Opening AppPath and openFolder to all leaves privateFolder's 0700 mode as the only thing
    // that can deny nobody access.
    std::filesystem::permissions(installation.AppPath(), std::filesystem::perms::all);

    ServiceUnit unit{"/bin/true", "nobody", {openFolder, privateFolder}, true};
    // The second argument lists paths the user must read; privateFolder + "x" sits inside the 0700
    // folder, so nobody cannot read it.
    EXPECT_EQ(Control().Install(unit, {"/bin/true"}), "user nobody cannot write " + privateFolder);
    EXPECT_EQ(Control().Install(unit, {privateFolder + "x"}),
              "user nobody cannot read " + privateFolder + "x");
    // A failed access check comes before any file is written or systemctl is run.
    EXPECT_FALSE(std::filesystem::exists(UnitDirectory() + "/trevalon.service"));
    EXPECT_FALSE(std::filesystem::exists(CallLog()));

    unit.writableFolders = {openFolder};
    EXPECT_EQ(Control().Install(unit, {"/bin/true"}), "");
    EXPECT_EQ(ReadWholeFile(UnitDirectory() + "/trevalon.service"), ServiceControl::UnitText(unit));
    // The reload comes before enable, so systemd knows the new unit file when it is enabled.
    EXPECT_EQ(ReadWholeFile(CallLog()),
              "--no-ask-password daemon-reload\n--no-ask-password enable trevalon.service\n");
}

// A desktop user without the rights must get a refusal at once, never a password prompt.
TEST_F(ServiceControlTest, UninstallStopAndStartNeverAskForAPassword) {
    WriteWholeFile(UnitDirectory() + "/trevalon.service", "[Unit]\n");
    EXPECT_TRUE(Control().Registered());
    // Uninstall removes the unit file, which is why Registered turns false, then disables and
    // reloads.
    EXPECT_EQ(Control().Uninstall(), "");
    EXPECT_FALSE(Control().Registered());
    EXPECT_EQ(Control().Stop(), "");
    EXPECT_EQ(Control().Start(), "");
    EXPECT_EQ(
        ReadWholeFile(CallLog()),
        "--no-ask-password disable trevalon.service\n--no-ask-password daemon-reload\n"
        "--no-ask-password stop trevalon.service\n--no-ask-password start trevalon.service\n");
}

TEST_F(ServiceControlTest, FailuresCarrySystemctlsText) {
    MakeSystemctlFail();
    // The returned text is systemctl's stderr line for the command that failed.
    EXPECT_EQ(Control().Install(UnwritableUnit(), {}), "Failed to enable unit");
    EXPECT_EQ(Control().Uninstall(), "Failed to disable unit");
    EXPECT_EQ(Control().Start(), "Failed to start unit");
    EXPECT_EQ(Control().Stop(), "Failed to stop unit");
    // A failing systemctl counts as not active.
    EXPECT_FALSE(Control().IsActive());
}

TEST_F(ServiceControlTest, UnwritableUnitFolder) {
    const ServiceControl control(installation.AppPath() + "/missing", FakeSystemctl());
    // Writing the unit into a missing folder fails with the file's path followed by the system's
    // error text.
    EXPECT_EQ(control.Install(UnwritableUnit(), {}),
              installation.AppPath() + "/missing/trevalon.service: No such file or directory");
}

TEST_F(ServiceControlTest, WithoutSystemctlControlFails) {
    const ServiceControl control(UnitDirectory(), "/nonexistent/systemctl");
    // When the program cannot be started, the error text is its path followed by the system's
    // error text, and IsActive is false.
    EXPECT_EQ(control.Start(), "/nonexistent/systemctl: No such file or directory");
    EXPECT_FALSE(control.IsActive());
}

}  // namespace
}  // namespace trevalon::platform
