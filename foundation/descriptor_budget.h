#pragma once

// Whether the receivers' connection caps fit in the files the process may open.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/engine_settings.h"

namespace trevalon {

// Files the process needs besides the receivers' connections: one per running alarm delivery
// and per row connection, and some for logs, listeners and libraries.
std::uint64_t DescriptorsBesideConnections(const EngineSettings& settings);

// Lowers SysLogTCPMaxConnections and SysLogTLSMaxConnections in proportion until they fit in
// `limit` open files beside DescriptorsBesideConnections; each stays at least 1. Returns the
// warning that names them when they were lowered.
std::optional<std::string> FitConnectionsToLimit(EngineSettings& settings, std::uint64_t limit);

// Raises the process's open-file limit to what the settings need, as far as its hard limit
// allows, then FitConnectionsToLimit.
std::optional<std::string> FitConnectionsToDescriptorLimit(EngineSettings& settings);

}  // namespace trevalon
