/*
 * Checks the log folder, the configuration folder and the database driver library in that order,
 * stops at the first that fails and returns which one it was.
 */
#include "engine/installation_check.h"

#include <string>

#include "engine/database/database_client.h"
#include "foundation/app_paths.h"
#include "foundation/catalogue.h"
#include "foundation/diagnostic_log.h"

namespace trevalon {

InstallationState PrepareInstallation(EngineSettings& settings) {
    if (!EnsureLogFolder(settings)) {
        return InstallationState::kNoLogFolder;
    }
    // Points the diagnostic log at the folder just ensured so that the later failures are logged
    // there; a missing log folder is reported only by the return value.
    PointDiagnosticLog(settings);
    if (!EnsureConfFolder(settings)) {
        WriteDiagnostic(catalogue::kSystemInitDirectoryNotFound, kLevelError);
        return InstallationState::kNoConfFolder;
    }
    std::string libraryError;
    if (!DriverLibraryPresent(settings.AppPath) ||
        !LoadDatabaseLibrary(DriverLibraryPath(settings.AppPath), &libraryError)) {
        WriteDiagnostic(libraryError.empty()
                            ? std::string(catalogue::kMySqlLibraryNotFound)
                            : WithErrorText(catalogue::kMySqlLibraryNotFound, libraryError),
                        kLevelError);
        return InstallationState::kNoDriverLibrary;
    }
    return InstallationState::kReady;
}

}  // namespace trevalon
