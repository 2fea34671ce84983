#pragma once

#include "foundation/engine_settings.h"

namespace trevalon {

// Every HouseKeepDay is at least 1 (today's files and rows are never touched) and at most this
// (ten years).
inline constexpr int kMostHouseKeepDays = 3650;

// Reads SysInit.ini (IniFileName) into the settings with defaults and corrections; a missing
// file sets FirstRun and is not created. A read error is logged as ERR00203 at WARMING level.
void ReadSettingsFile(EngineSettings& settings);

// ReadSettingsFile, FitConnectionsToDescriptorLimit (its warning logged), then
// DiscoverLocalIdentity.
void LoadSettings(EngineSettings& settings);

// Writes every key but isDebug. Returns false after logging ERR00203 when the file cannot be
// written.
bool SaveSettings(const EngineSettings& settings);

// The largest SysLogBufferSize: no datagram carries more.
inline constexpr int kLargestBufferSize = 65536;
// The largest SysLogMaxMessageSize: a longer message would only let a sender take memory.
inline constexpr int kLargestMessageSize = 1024 * 1024;

}  // namespace trevalon
