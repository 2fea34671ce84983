/*
 * Returns the single EngineCounters, a function-local static built on first use.
 */
#include "foundation/engine_counters.h"

namespace trevalon {

EngineCounters& Counters() {
    static EngineCounters counters;
    return counters;
}

}  // namespace trevalon
