#pragma once

// One shard's watched sources: an open-addressing table whose look-up of a known source reads a
// byte-per-slot array of hash tags, small enough to stay cached, and one cache line holding the
// source and its last-seen time. A source's slots for all its rules start at one home slot, found
// from the source alone, so it can be fetched before the message's rules are known.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/clock.h"

namespace trevalon {

class WatchedSources {
  public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // What a message updates, in one cache line with the key it is found by.
    struct alignas(64) Hot {
        std::int32_t ruleId = 0;
        std::uint8_t length = 0;  // of the source, or kLong when it is kept in Cold
        // False for a rule's one sender that is watched but has not been seen yet.
        bool seen = false;
        // A rule's one sender, a source kept over a restart or one seen more than once: never
        // forgotten to make room. A source seen once may be.
        bool watched = false;
        TimePoint lastSeen;
        // The uncounted time when it was last seen: what was added since does not count.
        std::int64_t uncountedAtSeen = 0;
        static constexpr std::size_t kInline = 40;
        static constexpr std::uint8_t kLong = 0xff;
        char text[kInline] = {};
    };
    static_assert(sizeof(Hot) == 64);

    // What only the checker reads and writes.
    struct Cold {
        TimePoint silentSince;
        // The last seen time last written, when writtenOnce.
        TimePoint written;
        bool writtenOnce = false;
        bool silent = false;
        bool writtenSilent = false;
        // A source too long for Hot's text.
        std::unique_ptr<std::string> longSource;
    };

    // The hash a source is found by, whatever the rule; the tracker picks its shard by the same.
    static std::size_t HashOf(std::string_view source);

    // Any thread, without the shard's lock: starts fetching the tag and the home slot of `hash`
    // into the cache. A table that grows meanwhile only makes it fetch lines nobody reads.
    void Prefetch(std::size_t hash) const;

    // The slot of rule `ruleId`'s `source`, whose hash is `hash`, or kNone.
    std::size_t Find(int ruleId, std::string_view source, std::size_t hash) const;
    // Adds a source Find did not find, unseen; its slot.
    std::size_t Insert(int ruleId, std::string_view source, std::size_t hash);
    void Erase(std::size_t slot);

    // Slots run from 0 to Slots(); those in use hold a source.
    std::size_t Slots() const { return tags_.size(); }
    bool InUse(std::size_t slot) const { return tags_[slot] > kDeleted; }
    std::size_t Size() const { return used_; }

    Hot& HotOf(std::size_t slot) { return hot_[slot]; }
    Cold& ColdOf(std::size_t slot) { return cold_[slot]; }
    std::string_view SourceOf(std::size_t slot) const;

  private:
    static constexpr std::uint8_t kEmpty = 0;
    static constexpr std::uintptr_t kPrefetchedSlots = 4;
    static constexpr std::uint8_t kDeleted = 1;

    static std::uint8_t TagOf(std::size_t hash, int ruleId);
    // The first slot to probe in a table of 2^`slotBits` slots.
    static std::size_t HomeOf(std::size_t hash, int slotBits);
    std::size_t HomeOf(std::size_t hash) const;
    bool Holds(std::size_t slot, int ruleId, std::string_view source) const;
    // Rebuilds the table with room for one more source, dropping the deleted slots.
    void Grow();

    std::vector<std::uint8_t> tags_;
    std::vector<Hot> hot_;
    std::vector<Cold> cold_;
    std::size_t used_ = 0;
    std::size_t deleted_ = 0;
    // The tables' places for Prefetch, which reads them without the lock Grow changes them under.
    std::atomic<std::uintptr_t> tagsAt_{0};
    std::atomic<std::uintptr_t> hotAt_{0};
    std::atomic<int> slotBits_{0};
};

}  // namespace trevalon
