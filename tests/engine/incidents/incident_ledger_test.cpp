#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/incidents/incident_ledger.h"
#include "foundation/record_bytes.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

LedgerState KeptState() {
    Incident open;
    open.id = 4711;
    open.ruleId = 3;
    open.source = "sw1";
    open.opened = open.lastSeen = 1765606502;
    open.count = 3;
    open.flaps = 2;
    open.inMaintenance = true;
    open.escalationPolicy = 4;
    open.escalationRuns = 1;
    open.pagedOnCall = {3, 1};
    open.nextEscalation = 1765606802;
    open.lastText = "down \"q\"; \xff\xfe";
    open.paged = {AlarmMethodKind::kSms, AlarmMethodKind::kWebhook};
    open.state = IncidentState::kAcknowledged;
    open.acknowledgedBy = "Ana";
    Incident resolved = open;
    resolved.id = 4710;
    resolved.state = IncidentState::kResolved;
    resolved.resolvedBy = "recovery message from sw1 at 07:15:02";
    return {4711,
            {open},
            {{resolved, IncidentEvent{1765606502, "resolved", {}, resolved.resolvedBy, 1ULL << 63}},
             {open, std::nullopt},
             {open, IncidentEvent{1765606503, "note", "Bo", std::string("a\0b", 3), 7}}}};
}

// A ledger reads back as it was kept; cut short anywhere or with any byte changed it reads as
// none, and a damaged file is set aside rather than read or lost.
TEST(IncidentLedger, ReadsBackWhatWasKeptAndSetsADamagedFileAside) {
    const LedgerState state = KeptState();
    const std::string bytes = EncodeLedger(state);
    EXPECT_EQ(DecodeLedger(bytes), state);
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_FALSE(DecodeLedger(bytes.substr(0, length))) << length;
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
        EXPECT_FALSE(DecodeLedger(damaged)) << at;
    }

    testing::TempInstallation installation;
    const std::string path = IncidentLedgerPath(installation.LogFolder());
    IncidentLedger ledger(path);
    EXPECT_FALSE(ledger.Load());
    ledger.Keep(state);
    EXPECT_EQ(ledger.Load(), state);
    std::ofstream(path, std::ios::binary | std::ios::app) << "x";
    EXPECT_FALSE(ledger.Load());
    EXPECT_FALSE(std::filesystem::exists(path));
    std::ifstream broken(path + ".broken", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(broken), {}), bytes + "x");
    ledger.Keep(state);
    ledger.Keep({state.lastId, {}, {}});
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A ledger kept before incidents kept whom they paged on call still reads, with nobody paged.
TEST(IncidentLedger, OlderLedgerReadsWithNobodyPagedOnCall) {
    LedgerState state = KeptState();
    state.waiting.clear();
    state.ongoing[0].pagedOnCall.clear();
    const std::string bytes = EncodeLedger(state);
    // The older payload: the same without the incident's empty list, the last number but one.
    std::string payload = bytes.substr(20);
    payload.erase(payload.size() - 16, 8);
    std::string older = "TRVINC01";
    PutLittleEndian(older, payload.size(), 8);
    PutLittleEndian(older, Crc32(payload), 4);
    EXPECT_EQ(DecodeLedger(older + payload), state);
}

}  // namespace
}  // namespace trevalon
