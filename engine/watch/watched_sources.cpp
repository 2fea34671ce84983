#include "engine/watch/watched_sources.h"

#include <bit>
#include <cstring>
#include <functional>

namespace trevalon {
namespace {

// At most four slots in five in use or deleted: probes stay short.
bool Crowded(std::size_t taken, std::size_t slots) {
    return taken * 5 >= slots * 4;
}

}  // namespace

std::size_t WatchedSources::HashOf(std::string_view source) {
    return std::hash<std::string_view>{}(source);
}

void WatchedSources::Prefetch(std::size_t hash) const {
    const int slotBits = slotBits_.load(std::memory_order_relaxed);
    if (slotBits == 0) {
        return;
    }
    const std::size_t home = HomeOf(hash, slotBits);
    // Addresses computed as numbers: the tables may have been replaced since they were read.
    __builtin_prefetch(
        reinterpret_cast<const void*>(tagsAt_.load(std::memory_order_relaxed) + home));
    // Probes run on from the home slot: at four slots in five in use, most end within four.
    const std::uintptr_t hot = hotAt_.load(std::memory_order_relaxed) + home * sizeof(Hot);
    for (std::uintptr_t line = 0; line < kPrefetchedSlots; ++line) {
        __builtin_prefetch(reinterpret_cast<const void*>(hot + line * sizeof(Hot)));
    }
}

std::uint8_t WatchedSources::TagOf(std::size_t hash, int ruleId) {
    // Bits neither the shard nor the home slot is chosen by, told apart per rule: a source's
    // slots for several rules follow each other from its home, and a probe passes the others'
    // by their tags alone.
    const auto tag =
        static_cast<std::uint8_t>((hash >> 24) ^ (static_cast<std::size_t>(ruleId) * 157u));
    return tag > kDeleted ? tag : static_cast<std::uint8_t>(tag + 2);
}

std::size_t WatchedSources::HomeOf(std::size_t hash, int slotBits) {
    // The low bits chose the shard; a multiplication spreads the others over the table.
    const std::uint64_t mixed = static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(mixed >> (64 - slotBits));
}

std::size_t WatchedSources::HomeOf(std::size_t hash) const {
    return HomeOf(hash, std::countr_zero(tags_.size()));
}

std::string_view WatchedSources::SourceOf(std::size_t slot) const {
    const Hot& hot = hot_[slot];
    if (hot.length == Hot::kLong) {
        return *cold_[slot].longSource;
    }
    return {hot.text, hot.length};
}

bool WatchedSources::Holds(std::size_t slot, int ruleId, std::string_view source) const {
    return hot_[slot].ruleId == ruleId && SourceOf(slot) == source;
}

std::size_t WatchedSources::Find(int ruleId, std::string_view source, std::size_t hash) const {
    if (used_ == 0) {
        return kNone;
    }
    const std::uint8_t tag = TagOf(hash, ruleId);
    const std::size_t mask = tags_.size() - 1;
    const std::size_t home = HomeOf(hash);
    // Most sources sit in their home slot: its line comes in while the tags are read.
    __builtin_prefetch(&hot_[home]);
    for (std::size_t slot = home;; slot = (slot + 1) & mask) {
        if (tags_[slot] == kEmpty) {
            return kNone;
        }
        if (tags_[slot] == tag && Holds(slot, ruleId, source)) {
            return slot;
        }
    }
}

std::size_t WatchedSources::Insert(int ruleId, std::string_view source, std::size_t hash) {
    if (tags_.empty() || Crowded(used_ + deleted_ + 1, tags_.size())) {
        Grow();
    }
    const std::size_t mask = tags_.size() - 1;
    std::size_t slot = HomeOf(hash);
    while (tags_[slot] > kDeleted) {
        slot = (slot + 1) & mask;
    }
    if (tags_[slot] == kDeleted) {
        --deleted_;
    }
    tags_[slot] = TagOf(hash, ruleId);
    ++used_;
    Hot& hot = hot_[slot];
    hot = Hot{};
    hot.ruleId = ruleId;
    cold_[slot] = Cold{};
    if (source.size() < Hot::kLong && source.size() <= Hot::kInline) {
        hot.length = static_cast<std::uint8_t>(source.size());
        std::memcpy(hot.text, source.data(), source.size());
    } else {
        hot.length = Hot::kLong;
        cold_[slot].longSource = std::make_unique<std::string>(source);
    }
    return slot;
}

void WatchedSources::Erase(std::size_t slot) {
    tags_[slot] = kDeleted;
    cold_[slot].longSource.reset();
    --used_;
    ++deleted_;
}

void WatchedSources::Grow() {
    std::size_t slots = 16;
    while (Crowded(used_ + 1, slots)) {
        slots *= 2;
    }
    std::vector<std::uint8_t> tags(slots, kEmpty);
    std::vector<Hot> hot(slots);
    std::vector<Cold> cold(slots);
    tags.swap(tags_);
    hot.swap(hot_);
    cold.swap(cold_);
    deleted_ = 0;
    const std::size_t mask = slots - 1;
    for (std::size_t old = 0; old < tags.size(); ++old) {
        if (tags[old] <= kDeleted) {
            continue;
        }
        const std::string_view source = hot[old].length == Hot::kLong
                                            ? std::string_view(*cold[old].longSource)
                                            : std::string_view(hot[old].text, hot[old].length);
        const std::size_t hash = HashOf(source);
        std::size_t slot = HomeOf(hash);
        while (tags_[slot] != kEmpty) {
            slot = (slot + 1) & mask;
        }
        tags_[slot] = tags[old];
        hot_[slot] = hot[old];
        cold_[slot] = std::move(cold[old]);
    }
    tagsAt_.store(reinterpret_cast<std::uintptr_t>(tags_.data()), std::memory_order_relaxed);
    hotAt_.store(reinterpret_cast<std::uintptr_t>(hot_.data()), std::memory_order_relaxed);
    slotBits_.store(std::countr_zero(slots), std::memory_order_relaxed);
}

}  // namespace trevalon
