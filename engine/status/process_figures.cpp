/*
 * Takes resident memory from the second field of /proc/self/statm, in pages times the page size,
 * and counts the entries of /proc/self/fd. A figure that cannot be read stays 0, and a listing
 * that fails keeps the count so far.
 */
#include "engine/status/process_figures.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace trevalon {

ProcessFigures ReadProcessFigures() {
    ProcessFigures figures;
    std::ifstream statm("/proc/self/statm");
    std::uint64_t sizePages = 0;
    std::uint64_t residentPages = 0;
    if (statm >> sizePages >> residentPages) {
        figures.residentBytes = residentPages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    }
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end;
         !error && entry != end; entry.increment(error)) {
        ++figures.openFiles;
    }
    return figures;
}

}  // namespace trevalon
