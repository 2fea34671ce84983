#pragma once

#include <string>
#include <vector>

#include "foundation/engine_settings.h"

namespace trevalon {

// Reads SysInit.ini (IniFileName) into the settings with defaults and corrections; a missing
// file sets FirstRun and is not created. A read error is logged as ERR00203 at WARMING level.
// Returns a warning for each value lowered to its key's largest, for the caller to log once the
// log follows the settings.
std::vector<std::string> ReadSettingsFile(EngineSettings& settings);

// ReadSettingsFile, FitConnectionsToDescriptorLimit, then DiscoverLocalIdentity; the warnings of
// the first two.
std::vector<std::string> LoadSettings(EngineSettings& settings);

// Writes every key but isDebug. Returns false after logging ERR00203 when the file cannot be
// written.
bool SaveSettings(const EngineSettings& settings);

}  // namespace trevalon
