#include "engine/rules/message_patterns.h"

#include <hs/hs.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace trevalon {
namespace {

std::atomic<std::uint64_t> nextGeneration{1};

// The scratch space Hyperscan needs per scanning thread, grown to fit each set it meets.
struct ThreadScratch {
    hs_scratch_t* scratch = nullptr;
    std::uint64_t generation = 0;
    PatternHits hits;

    ~ThreadScratch() { hs_free_scratch(scratch); }
};

thread_local ThreadScratch threadScratch;

// A literal becomes an expression that matches exactly its bytes.
std::string Expression(const TextPattern& pattern) {
    if (pattern.kind == PatternKind::kRegularExpression) {
        return pattern.text;
    }
    std::string expression;
    for (const char c : pattern.text) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            expression += c;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
        expression += escaped;
    }
    return expression;
}

unsigned int Flags(const TextPattern& pattern) {
    // A pattern that matches the empty text (".*") matches every message. One report per
    // pattern is all the walk needs, but asking Hyperscan for that (single-match) costs a third
    // more per scan at thousands of patterns than taking every report and keeping the first.
    unsigned int flags = HS_FLAG_ALLOWEMPTY;
    if (!pattern.matchCase) {
        flags |= HS_FLAG_CASELESS;
    }
    return flags;
}

struct Compiled {
    hs_database_t* database = nullptr;
    // The failing expression's position among those given, or -1 for the whole set.
    int failed = -1;
    std::string reason;
};

Compiled Compile(const std::vector<std::string>& expressions,
                 const std::vector<unsigned int>& flags, const std::vector<unsigned int>& ids) {
    std::vector<const char*> texts;
    texts.reserve(expressions.size());
    for (const std::string& expression : expressions) {
        texts.push_back(expression.c_str());
    }
    Compiled compiled;
    hs_compile_error_t* error = nullptr;
    if (hs_compile_multi(texts.data(), flags.data(), ids.data(),
                         static_cast<unsigned int>(texts.size()), HS_MODE_BLOCK, nullptr,
                         &compiled.database, &error) != HS_SUCCESS) {
        compiled.database = nullptr;
        compiled.failed = error != nullptr ? error->expression : -1;
        compiled.reason =
            error != nullptr && error->message != nullptr ? error->message : "cannot compile";
        hs_free_compile_error(error);
    }
    return compiled;
}

// Hyperscan's reason when `expression` cannot be compiled alone, else empty.
std::string ExpressionProblem(const std::string& expression, unsigned int flags) {
    hs_expr_info_t* info = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_expression_info(expression.c_str(), flags, &info, &error) == HS_SUCCESS) {
        std::free(info);
        return {};
    }
    std::string reason =
        error != nullptr && error->message != nullptr ? error->message : "cannot compile";
    hs_free_compile_error(error);
    return reason;
}

}  // namespace

std::string MessagePatternProblem(const TextPattern& pattern) {
    const MessagePatternSet set({pattern});
    return set.Refused().empty() ? std::string() : set.Refused().front().reason;
}

MessagePatternSet::MessagePatternSet(const std::vector<TextPattern>& patterns)
    : count_(patterns.size()), generation_(nextGeneration.fetch_add(1)) {
    std::vector<std::string> expressions;
    std::vector<unsigned int> flags;
    std::vector<unsigned int> ids;
    for (std::size_t at = 0; at < patterns.size(); ++at) {
        expressions.push_back(Expression(patterns[at]));
        flags.push_back(Flags(patterns[at]));
        ids.push_back(static_cast<unsigned int>(at));
    }
    // Each pattern is looked at alone first, which costs little beside the set's compile: a
    // set edited by hand may hold a few refused ones, and the rest is then compiled once.
    std::size_t kept = 0;
    for (std::size_t at = 0; at < expressions.size(); ++at) {
        std::string reason = ExpressionProblem(expressions[at], flags[at]);
        if (!reason.empty()) {
            refused_.push_back({ids[at], std::move(reason)});
            continue;
        }
        if (kept != at) {
            expressions[kept] = std::move(expressions[at]);
            flags[kept] = flags[at];
            ids[kept] = ids[at];
        }
        ++kept;
    }
    expressions.resize(kept);
    flags.resize(kept);
    ids.resize(kept);
    // What only the whole compile finds costs one more compile of the rest per refused pattern.
    while (!expressions.empty()) {
        Compiled compiled = Compile(expressions, flags, ids);
        if (compiled.database != nullptr) {
            database_ = compiled.database;
            break;
        }
        if (compiled.failed < 0 || static_cast<std::size_t>(compiled.failed) >= ids.size()) {
            for (const unsigned int id : ids) {
                refused_.push_back({id, compiled.reason});
            }
            break;
        }
        const auto failed = static_cast<std::size_t>(compiled.failed);
        refused_.push_back({ids[failed], compiled.reason});
        expressions.erase(expressions.begin() + compiled.failed);
        flags.erase(flags.begin() + compiled.failed);
        ids.erase(ids.begin() + compiled.failed);
    }
    std::sort(refused_.begin(), refused_.end(),
              [](const Refusal& a, const Refusal& b) { return a.pattern < b.pattern; });
}

MessagePatternSet::~MessagePatternSet() {
    hs_free_database(database_);
}

const PatternHits& MessagePatternSet::Scan(std::string_view text) const {
    ThreadScratch& local = threadScratch;
    PatternHits& hits = local.hits;
    if (hits.stamps_.size() < count_) {
        hits.stamps_.resize(count_, 0);
    }
    hits.found_.clear();
    if (++hits.scan_ == std::numeric_limits<std::uint32_t>::max()) {
        std::fill(hits.stamps_.begin(), hits.stamps_.end(), 0);
        hits.scan_ = 1;
    }
    if (database_ == nullptr || text.size() > std::numeric_limits<unsigned int>::max()) {
        return hits;
    }
    if (local.generation != generation_) {
        if (hs_alloc_scratch(database_, &local.scratch) != HS_SUCCESS) {
            return hits;
        }
        local.generation = generation_;
    }
    const auto onMatch = [](unsigned int id, unsigned long long, unsigned long long, unsigned int,
                            void* context) {
        PatternHits& found = *static_cast<PatternHits*>(context);
        if (found.stamps_[id] != found.scan_) {
            found.stamps_[id] = found.scan_;
            found.found_.push_back(id);
        }
        return 0;
    };
    hs_scan(database_, text.data(), static_cast<unsigned int>(text.size()), 0, local.scratch,
            onMatch, &hits);
    return hits;
}

}  // namespace trevalon
