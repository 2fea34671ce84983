/*
 * Installs, removes and drives the service as a systemd unit: it writes the unit file and runs
 * systemctl, useradd and runuser through RunCommand, each with a deadline kTimeLimit from its own
 * start. Install keeps a fixed order. It makes the user first, because the access check runs as
 * that user and the unit names it. It writes the unit file only after both steps pass, then has
 * systemd reload and enable the unit. Every public call that returns text returns an empty string
 * on success.
 */
#include "platform/service_control.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <pwd.h>

#include "platform/command_runner.h"
#include "platform/errno_text.h"

namespace trevalon::platform {
namespace {

// Each command gets a fresh deadline, so a sequence of commands may take several time limits in
// all.
std::chrono::steady_clock::time_point Deadline() {
    return std::chrono::steady_clock::now() + ServiceControl::kTimeLimit;
}

// A path as a quoted unit-file word. systemd expands "%" specifiers and reads C-style escapes
// inside quotes, so a folder name with a percent sign, a quote or a backslash is escaped.
std::string UnitWord(const std::string& path) {
    // Example: /opt/a%b"c becomes "/opt/a%%b\"c", with %% for a literal percent and a backslash
    // before quotes and backslashes.
    std::string word = "\"";
    for (const char c : path) {
        if (c == '%') {
            word += '%';
        } else if (c == '"' || c == '\\') {
            word += '\\';
        }
        word += c;
    }
    return word + "\"";
}

}  // namespace

ServiceControl::ServiceControl(std::string unitDirectory, std::string systemctl,
                               std::string useradd)
    : unitDirectory_(std::move(unitDirectory)),
      systemctl_(std::move(systemctl)),
      useradd_(std::move(useradd)) {}

std::string ServiceControl::UnitText(const ServiceUnit& unit) {
    std::string writable;
    for (const std::string& folder : unit.writableFolders) {
        // All writable folders go on one ReadWritePaths line, separated by spaces; with none the
        // line is left out.
        writable += (writable.empty() ? "ReadWritePaths=" : " ") + UnitWord(folder);
    }
    if (!writable.empty()) {
        writable += "\n";
    }
    return "[Unit]\n"
           "Description=Trevalon\n"
           "After=network-online.target mariadb.service\n"
           "Wants=network-online.target\n"
           "\n"
           "[Service]\n"
           // Ready once the listeners are bound; a receiver or dispatcher that stops showing
           // progress stops the watchdog's pings, and systemd restarts the service.
           "Type=notify\n"
           "NotifyAccess=main\n"
           "WatchdogSec=30\n"
           "ExecStart=" +
           UnitWord(unit.executablePath) +
           "\n"
           "ExecReload=/bin/kill -HUP $MAINPID\n"
           "User=" +
           unit.user + "\nGroup=" + unit.user +
           "\n"
           "AmbientCapabilities=CAP_NET_BIND_SERVICE\n"
           "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n"
           "NoNewPrivileges=yes\n"
           "ProtectSystem=strict\n" +
           writable + "ProtectHome=" + (unit.protectHome ? "yes" : "read-only") +
           "\n"
           "PrivateTmp=yes\n"
           // No devices, kernel knobs, namespaces or foreign system calls: the service only
           // reads files, writes its logs and talks over sockets (local ones for the database
           // and the journal, netlink for address lookups). Its files are its group's at most,
           // and its connection caps fit in its open files.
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
           "RestartPreventExitStatus=" +
           std::to_string(kRefusedStartExitStatus) +
           "\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

std::string ServiceControl::Systemctl(const std::vector<std::string>& arguments, bool* ok) const {
    std::vector<std::string> argv{systemctl_, "--no-ask-password"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // ok follows the exit code alone; the text returned matters only when ok is false.
    const CommandResult result = RunCommand(argv, Deadline());
    *ok = result.exitCode == 0;
    std::string call = systemctl_;
    for (const std::string& argument : arguments) {
        call += " " + argument;
    }
    if (result.timedOut) {
        // The message shows the call with the caller's arguments, without --no-ask-password.
        return call + " did not end within " + std::to_string(kTimeLimit.count()) + " s";
    }
    return result.output.empty() ? call + " failed" : result.output;
}

std::string ServiceControl::EnsureUser(const std::string& user) const {
    // An existing user of that name is used as it is, whatever its settings.
    if (getpwnam(user.c_str()) != nullptr) {
        return "";
    }
    const CommandResult result =
        RunCommand({useradd_, "--system", "--user-group", "--no-create-home", "--home-dir",
                    "/nonexistent", "--shell", "/usr/sbin/nologin", user},
                   Deadline());
    if (result.exitCode == 0) {
        return "";
    }
    return "cannot create the user " + user + ": " +
           (result.output.empty() ? useradd_ + " failed" : result.output);
}

std::string ServiceControl::Install(const ServiceUnit& unit,
                                    const std::vector<std::string>& reads) const {
    if (std::string error = EnsureUser(unit.user); !error.empty()) {
        return error;
    }
    if (std::string problem = AccessProblem(unit.user, reads, unit.writableFolders);
        !problem.empty()) {
        return problem;
    }
    {
        std::ofstream file(UnitPath(), std::ios::trunc);
        file << UnitText(unit);
        file.flush();
        if (!file) {
            // errno may be zero after a stream failure, and EIO is reported then.
            return UnitPath() + ": " + ErrnoText(errno != 0 ? errno : EIO);
        }
    }
    bool ok = false;
    Systemctl({"daemon-reload"}, &ok);
    // The reload's outcome is not checked; enable overwrites ok, and its result alone is returned.
    const std::string error = Systemctl({"enable", kUnitName}, &ok);
    return ok ? "" : error;
}

std::string ServiceControl::Uninstall() const {
    bool ok = false;
    // Disabling runs while the unit file still exists; the file is removed even when disabling
    // failed, and that failure is what gets returned.
    const std::string error = Systemctl({"disable", kUnitName}, &ok);
    // A unit file that is already gone is not an error.
    if (std::remove(UnitPath().c_str()) != 0 && errno != ENOENT) {
        return UnitPath() + ": " + ErrnoText(errno);
    }
    bool reloaded = false;
    Systemctl({"daemon-reload"}, &reloaded);
    return ok ? "" : error;
}

bool ServiceControl::Registered() const {
    std::error_code ignored;
    // The error_code overload gives false on errors such as a denied folder instead of throwing.
    return std::filesystem::exists(UnitPath(), ignored);
}

std::string ServiceControl::Start() const {
    bool ok = false;
    const std::string error = Systemctl({"start", kUnitName}, &ok);
    return ok ? "" : error;
}

std::string ServiceControl::Stop() const {
    bool ok = false;
    const std::string error = Systemctl({"stop", kUnitName}, &ok);
    return ok ? "" : error;
}

bool ServiceControl::IsActive() const {
    bool ok = false;
    // is-active exits 0 only for an active unit, so any other state, or a failure to run, reads
    // false.
    Systemctl({"is-active", kUnitName}, &ok);
    return ok;
}

std::string AccessProblem(const std::string& user, const std::vector<std::string>& reads,
                          const std::vector<std::string>& writes) {
    const auto fails = [&user](std::vector<std::string> test) {
        // Each check becomes "runuser -u <user> -- test …", so the kernel answers with that user's
        // groups and ACLs.
        test.insert(test.begin(), {"runuser", "-u", user, "--", "test"});
        return RunCommand(test, Deadline()).exitCode != 0;
    };
    for (const std::string& path : reads) {
        if (fails({"-r", path})) {
            return "user " + user + " cannot read " + path;
        }
    }
    for (const std::string& folder : writes) {
        // A folder needs both write and search rights, -w and -x, for files to be made in it.
        if (fails({"-w", folder, "-a", "-x", folder})) {
            return "user " + user + " cannot write " + folder;
        }
    }
    return "";
}

}  // namespace trevalon::platform
