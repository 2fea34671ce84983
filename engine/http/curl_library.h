#pragma once

// libcurl's process-wide set-up, shared by every HTTP client of the programs.

namespace trevalon {

// Initialises libcurl once per process, whichever thread asks first; false when that failed.
bool CurlLibraryReady();

}  // namespace trevalon
