#pragma once

// One rule's state about one source: the key of the per-source windows and counts that rules
// keep.

#include <functional>
#include <string>

namespace trevalon {

struct RuleSourceKey {
    int ruleId = 0;
    std::string source;

    bool operator==(const RuleSourceKey&) const = default;
};

struct RuleSourceKeyHash {
    std::size_t operator()(const RuleSourceKey& key) const {
        return std::hash<std::string>{}(key.source) * 31u + std::hash<int>{}(key.ruleId);
    }
};

}  // namespace trevalon
