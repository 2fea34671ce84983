#pragma once

#include <string>
#include <vector>

#include "foundation/engine_settings.h"

namespace trevalon {

// The largest SysLogBufferSize: no datagram carries more.
inline constexpr int kLargestBufferSize = 65536;
// The largest SysLogMaxMessageSize: a longer message would only let a sender take memory.
inline constexpr int kLargestMessageSize = 1024 * 1024;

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
