/*
 * Builds the systemd unit for the installed service, and the list of files the service must be
 * able to read, from the engine settings. UnitForInstallation gives write access to the log folder
 * and, when file backup is on, to the syslog files' folder, and turns home protection off as soon
 * as anything the service needs lies under a home folder. FilesTheServiceReads lists the program,
 * the driver library, the TLS files and whichever optional settings files exist. TlsFiles serves
 * both functions, so the files kept readable and the files checked for home folders are the same
 * list.
 */
#include "engine/service_unit.h"

#include <algorithm>
#include <filesystem>

#include "foundation/app_paths.h"
#include "platform/registry_store.h"

namespace trevalon {
namespace {

bool InsideHomeFolders(const std::string& path) {
    for (const char* home : {"/home/", "/root/", "/run/user/"}) {
        // A path counts as inside a home folder when it starts with one of the prefixes or is that
        // prefix without its trailing slash: "/home" and "/home/ann/x" match, "/homework" does
        // not.
        if (path.rfind(home, 0) == 0 || path + "/" == home) {
            return true;
        }
    }
    return false;
}

// The syslog file setting is a plain prefix: its folder is what comes before the last '/'.
std::string SyslogFileFolder(const EngineSettings& settings) {
    const std::string& prefix = settings.FileBackup.FilenamePath;
    const std::size_t slash = prefix.rfind('/');
    // Without a slash the prefix is relative to the working directory, so that directory becomes
    // the folder. Example: "/var/log/trevalon/syslog" gives "/var/log/trevalon/". Both branches
    // end with a '/'.
    return slash == std::string::npos ? std::filesystem::current_path().string() + "/"
                                      : prefix.substr(0, slash + 1);
}

// The files the TLS listener loads, again at every reload.
std::vector<std::string> TlsFiles(const EngineSettings& settings) {
    const EngineSettings::SystemSection& system = settings.System;
    std::vector<std::string> files;
    if (system.SysLogTLSEnable) {
        for (const std::string& file :
             {system.SysLogTLSCertFile, system.SysLogTLSKeyFile, system.SysLogTLSCAFile}) {
            if (!file.empty()) {
                files.push_back(file);
            }
        }
    }
    return files;
}

}  // namespace

platform::ServiceUnit UnitForInstallation(const EngineSettings& settings,
                                          const std::string& executablePath) {
    platform::ServiceUnit unit;
    unit.executablePath = executablePath;
    unit.user = kServiceUser;
    unit.writableFolders.push_back(settings.LogFolder);
    const std::string syslogFolder = SyslogFileFolder(settings);
    // The syslog folder is added only while backups are on and only when it differs from
    // LogFolder, so the same folder is not listed twice.
    if (settings.FileBackup.Enable && syslogFolder != settings.LogFolder) {
        unit.writableFolders.push_back(syslogFolder);
    }
    const std::vector<std::string> tlsFiles = TlsFiles(settings);
    // Home folders are hidden only when none of the application path, the writable folders or the
    // TLS files lies in one; otherwise the service could not reach them.
    unit.protectHome =
        !InsideHomeFolders(settings.AppPath) &&
        std::none_of(unit.writableFolders.begin(), unit.writableFolders.end(), InsideHomeFolders) &&
        std::none_of(tlsFiles.begin(), tlsFiles.end(), InsideHomeFolders);
    return unit;
}

std::vector<std::string> FilesTheServiceReads(const EngineSettings& settings,
                                              const std::string& executablePath) {
    std::vector<std::string> files = {executablePath, DriverLibraryPath(settings.AppPath)};
    for (const std::string& file : TlsFiles(settings)) {
        files.push_back(file);
    }
    // Under systemd the user has no home, so the machine hive is where it finds the installation.
    for (const std::string& optional :
         {settings.IniFileName, platform::RegistryStore::Default().MachineHivePath()}) {
        // The error_code form of exists does not throw; a path that cannot be checked counts as
        // absent and is left out.
        std::error_code ignored;
        if (std::filesystem::exists(optional, ignored)) {
            files.push_back(optional);
        }
    }
    return files;
}

}  // namespace trevalon
