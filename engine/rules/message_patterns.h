#pragma once

// The rules' message patterns compiled together into one Hyperscan database, so that one scan
// of a message tells every pattern that occurs in it, however many there are.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/rule.h"

struct hs_database;

namespace trevalon {

// Empty when the pattern can be compiled, otherwise Hyperscan's reason.
std::string MessagePatternProblem(const TextPattern& pattern);

// Which patterns of a set occurred in the last message scanned on this thread.
class PatternHits {
  public:
    bool Hit(std::size_t pattern) const {
        return pattern < stamps_.size() && stamps_[pattern] == scan_;
    }
    // The patterns hit, each once, in the order they were first found.
    const std::vector<std::uint32_t>& Found() const { return found_; }

  private:
    friend class MessagePatternSet;
    // A pattern hit in this scan carries its number: nothing is cleared between messages.
    std::vector<std::uint32_t> stamps_;
    std::uint32_t scan_ = 0;
    // Keeps its capacity from message to message.
    std::vector<std::uint32_t> found_;
};

class MessagePatternSet {
  public:
    struct Refusal {
        std::size_t pattern = 0;
        std::string reason;
    };

    // Compiles every pattern, identified by its position; a pattern that does not compile is
    // left out and named in Refused().
    explicit MessagePatternSet(const std::vector<TextPattern>& patterns);
    ~MessagePatternSet();
    MessagePatternSet(const MessagePatternSet&) = delete;
    MessagePatternSet& operator=(const MessagePatternSet&) = delete;

    const std::vector<Refusal>& Refused() const { return refused_; }

    // Scans `text` once. The hits stay valid until the next scan on the same thread; a failed
    // scan hits nothing. Safe on many threads at once.
    const PatternHits& Scan(std::string_view text) const;

  private:
    hs_database* database_ = nullptr;
    std::size_t count_ = 0;
    // Tells the threads' scratch spaces which set they were last fitted to.
    std::uint64_t generation_ = 0;
    std::vector<Refusal> refused_;
};

}  // namespace trevalon
