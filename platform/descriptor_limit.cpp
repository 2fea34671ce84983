/*
 * Raises the soft open-file limit, capped by the hard limit, and reports the soft limit in force
 * afterwards.
 */
#include "platform/descriptor_limit.h"

#include <algorithm>

#include <sys/resource.h>

namespace trevalon::platform {

std::uint64_t RaiseOpenFileLimit(std::uint64_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        // If the limit cannot be read, `wanted` is returned as if it had been granted.
        return wanted;
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) {
        // An unlimited soft limit reports `wanted`; for example, wanted 4096 with a soft limit of
        // 8192 returns 8192 unchanged.
        return limit.rlim_cur == RLIM_INFINITY ? wanted : limit.rlim_cur;
    }
    const rlim_t raised = limit.rlim_max == RLIM_INFINITY
                              ? static_cast<rlim_t>(wanted)
                              : std::min(limit.rlim_max, static_cast<rlim_t>(wanted));
    rlimit changed = limit;
    changed.rlim_cur = raised;
    return setrlimit(RLIMIT_NOFILE, &changed) == 0 ? raised : limit.rlim_cur;
}

}  // namespace trevalon::platform
