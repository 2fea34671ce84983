#pragma once

// A rule as typed, before it is stored, in the form the matching reads.

#include <cstdint>

#include "engine/configuration/configuration_records.h"
#include "engine/storage/configuration_cache.h"

namespace trevalon {

// The fields the matching reads, as a loaded row holds them; `id` 0 for a rule not yet stored.
FilterRule TriedRule(std::int64_t id, const RuleRecord& record);

}  // namespace trevalon
