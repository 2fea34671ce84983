/*
 * Turns the ledger state into a byte image with a checked header and back, and keeps that image as
 * one file. EncodeLedger writes the payload first, then puts the magic, the payload length and a
 * CRC-32 in front of it. DecodeLedger checks that header, then walks the payload with
 * PayloadReader in exactly the order PutIncident and EncodeLedger wrote it, so the two sides must
 * change together. Load decodes the file and moves a damaged one aside; Keep writes a copy beside
 * the file, flushes it to disk and renames it over the old one.
 */
#include "engine/incidents/incident_ledger.h"

#include <bitset>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "foundation/diagnostic_log.h"
#include "foundation/record_bytes.h"

namespace trevalon {
namespace {

// Every file EncodeLedger writes starts with these eight bytes, and DecodeLedger also accepts the
// older magic below.
constexpr std::string_view kMagic = "TRVINC02";
// A ledger of the version before, whose incidents keep nobody paged on call.
constexpr std::string_view kMagicWithoutOnCall = "TRVINC01";
constexpr std::size_t kHeadSize = 8 + 8 + 4;

void PutNumber(std::string& out, std::int64_t value) {
    PutLittleEndian(out, static_cast<std::uint64_t>(value), 8);
}

void PutText(std::string& out, const std::string& text) {
    PutLittleEndian(out, text.size(), 4);
    out += text;
}

// The field order here is the file format: ReadIncident reads the same fields in the same order,
// and the on-call list goes out as its count followed by one number per person.
void PutIncident(std::string& out, const Incident& incident) {
    PutNumber(out, incident.id);
    PutNumber(out, incident.ruleId);
    PutText(out, incident.source);
    PutNumber(out, static_cast<std::int64_t>(incident.state));
    PutNumber(out, incident.opened);
    PutNumber(out, incident.lastSeen);
    PutNumber(out, incident.count);
    PutText(out, incident.lastText);
    PutText(out, incident.acknowledgedBy);
    PutNumber(out, incident.resolved);
    PutText(out, incident.resolvedBy);
    PutNumber(out, static_cast<std::int64_t>(incident.paged.Bits().to_ulong()));
    PutNumber(out, incident.escalationPolicy);
    PutNumber(out, incident.escalationRuns);
    PutNumber(out, incident.nextEscalation);
    PutNumber(out, incident.flaps);
    PutNumber(out, incident.inMaintenance ? 1 : 0);
    PutNumber(out, static_cast<std::int64_t>(incident.pagedOnCall.size()));
    for (const int person : incident.pagedOnCall) {
        PutNumber(out, person);
    }
}

// Reads the payload front to back; once a read runs past its end, every later one fails too.
class PayloadReader {
  public:
    PayloadReader(std::string_view bytes, bool withOnCall)
        : bytes_(bytes), withOnCall_(withOnCall) {}

    // True only when no read failed and every payload byte was used, so trailing bytes also mark
    // the ledger as damaged.
    bool Whole() const { return ok_ && bytes_.empty(); }

    // After any failure it returns 0 without reading; callers learn of the failure only through
    // Whole.
    std::int64_t Number() {
        if (!Take(8)) {
            return 0;
        }
        const auto value = static_cast<std::int64_t>(GetLittleEndian(bytes_, 8));
        bytes_.remove_prefix(8);
        return value;
    }
    // A number that must lie in [low, high].
    std::int64_t Bounded(std::int64_t low, std::int64_t high) {
        const std::int64_t value = Number();
        // A stored value outside [low, high] fails the reader just as a short payload does; for
        // example, Bounded(0, 1) reading a 2 clears ok_ and returns 0.
        ok_ = ok_ && value >= low && value <= high;
        return ok_ ? value : low;
    }
    std::string Text() {
        if (!Take(4)) {
            return {};
        }
        // The length is checked against what is left before any bytes are copied, so a damaged
        // length fails the read instead of running past the payload.
        const std::size_t length = GetLittleEndian(bytes_, 4);
        bytes_.remove_prefix(4);
        if (!Take(length)) {
            return {};
        }
        std::string text(bytes_.substr(0, length));
        bytes_.remove_prefix(length);
        return text;
    }
    Incident ReadIncident() {
        Incident incident;
        incident.id = Number();
        incident.ruleId = static_cast<int>(Bounded(INT_MIN, INT_MAX));
        incident.source = Text();
        incident.state = static_cast<IncidentState>(
            Bounded(0, static_cast<std::int64_t>(IncidentState::kResolved)));
        incident.opened = Number();
        incident.lastSeen = Number();
        incident.count = static_cast<int>(Bounded(0, INT_MAX));
        incident.lastText = Text();
        incident.acknowledgedBy = Text();
        incident.resolved = Number();
        incident.resolvedBy = Text();
        incident.paged = AlarmMethodSet::FromBits(std::bitset<kAlarmMethodCount>(
            static_cast<unsigned long>(Bounded(0, (1 << kAlarmMethodCount) - 1))));
        incident.escalationPolicy = static_cast<int>(Bounded(INT_MIN, INT_MAX));
        incident.escalationRuns = static_cast<int>(Bounded(0, INT_MAX));
        incident.nextEscalation = Number();
        incident.flaps = static_cast<int>(Bounded(0, INT_MAX));
        incident.inMaintenance = Bounded(0, 1) == 1;
        // A TRVINC01 payload has no on-call count, so nothing is read here and the list stays
        // empty.
        const std::size_t onCall = withOnCall_ ? Count(8) : 0;
        for (std::size_t n = 0; n < onCall; ++n) {
            incident.pagedOnCall.push_back(static_cast<int>(Bounded(INT_MIN, INT_MAX)));
        }
        return incident;
    }
    // A count of items that each take at least `itemBytes` of what is left.
    std::size_t Count(std::size_t itemBytes) {
        // Caps the count at the items that could still fit: with 240 bytes left and 120 bytes per
        // item, a stored count above 2 fails the reader, so a damaged count cannot drive a long
        // loop of reads.
        return static_cast<std::size_t>(
            Bounded(0, static_cast<std::int64_t>(bytes_.size() / itemBytes)));
    }

  private:
    bool Take(std::size_t bytes) {
        ok_ = ok_ && bytes_.size() >= bytes;
        return ok_;
    }

    std::string_view bytes_;
    bool withOnCall_;
    bool ok_ = true;
};

// The fewest bytes an incident takes: its thirteen numbers and four text lengths.
constexpr std::size_t kIncidentBytes = 13 * 8 + 4 * 4;

// Takes the error from errno as it stands, so it has to be called before anything else can change
// errno.
[[noreturn]] void ThrowSystemError(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

// No separator is added, so logFolder is expected to end with one.
std::string IncidentLedgerPath(const std::string& logFolder) {
    return logFolder + "spool/incidents.ledger";
}

std::string EncodeLedger(const LedgerState& state) {
    std::string payload;
    PutNumber(payload, state.lastId);
    PutNumber(payload, static_cast<std::int64_t>(state.ongoing.size()));
    for (const Incident& incident : state.ongoing) {
        PutIncident(payload, incident);
    }
    PutNumber(payload, static_cast<std::int64_t>(state.waiting.size()));
    for (const IncidentChange& change : state.waiting) {
        PutIncident(payload, change.incident);
        PutNumber(payload, change.event ? 1 : 0);
        if (change.event) {
            PutNumber(payload, change.event->at);
            PutText(payload, change.event->event);
            PutText(payload, change.event->actor);
            PutText(payload, change.event->text);
            PutNumber(payload, static_cast<std::int64_t>(change.event->key));
        }
    }
    std::string bytes(kMagic);
    PutLittleEndian(bytes, payload.size(), 8);
    PutLittleEndian(bytes, Crc32(payload), 4);
    return bytes + payload;
}

std::optional<LedgerState> DecodeLedger(std::string_view bytes) {
    const std::string_view magic = bytes.substr(0, kMagic.size());
    if (bytes.size() < kHeadSize || (magic != kMagic && magic != kMagicWithoutOnCall)) {
        return std::nullopt;
    }
    const std::string_view payload = bytes.substr(kHeadSize);
    // The stored length must equal the bytes actually present after the 20-byte header, and the
    // CRC-32 must match them, before any field is read.
    if (GetLittleEndian(bytes.substr(8), 8) != payload.size() ||
        GetLittleEndian(bytes.substr(16), 4) != Crc32(payload)) {
        return std::nullopt;
    }
    PayloadReader reader(payload, magic == kMagic);
    LedgerState state;
    state.lastId = reader.Number();
    // kIncidentBytes is 13 eight-byte numbers plus 4 text lengths, 120 bytes, the least an
    // incident can take under either magic, so it bounds the count.
    const std::size_t ongoing = reader.Count(kIncidentBytes);
    for (std::size_t n = 0; n < ongoing; ++n) {
        state.ongoing.push_back(reader.ReadIncident());
    }
    const std::size_t waiting = reader.Count(kIncidentBytes + 8);
    for (std::size_t n = 0; n < waiting; ++n) {
        IncidentChange change{reader.ReadIncident(), std::nullopt};
        if (reader.Bounded(0, 1) == 1) {
            // The elements of a braced initializer are evaluated left to right, so these reads
            // take the time, the three texts and the key in the order EncodeLedger wrote them.
            change.event =
                IncidentEvent{reader.Number(), reader.Text(), reader.Text(), reader.Text(),
                              static_cast<std::uint64_t>(reader.Number())};
        }
        state.waiting.push_back(std::move(change));
    }
    // Any failed read along the way shows up here because the reader stays failed once it fails; a
    // partly built state is then dropped.
    if (!reader.Whole()) {
        return std::nullopt;
    }
    return state;
}

std::optional<LedgerState> IncidentLedger::Load() const {
    std::ifstream file(path_, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::optional<LedgerState> state = DecodeLedger(bytes);
    if (!state) {
        std::error_code ignored;
        // Errors of the rename are ignored; the warning is written either way, and the call still
        // returns nothing.
        std::filesystem::rename(path_, path_ + ".broken", ignored);
        WriteDiagnostic("The incident ledger " + path_ + " is damaged; it was set aside as " +
                            path_ + ".broken",
                        kLevelWarning);
    }
    return state;
}

void IncidentLedger::Keep(const LedgerState& state) const {
    // With nothing ongoing or waiting, the file is removed instead of written, and a failure to
    // remove it is ignored.
    if (state.ongoing.empty() && state.waiting.empty()) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        return;
    }
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    const std::string fresh = path_ + ".new";
    // The bytes go to the .new file first, truncated if an earlier attempt left one, so the ledger
    // itself is never half-written.
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    if (fd < 0) {
        ThrowSystemError("Cannot write the incident ledger " + fresh);
    }
    const std::string encoded = EncodeLedger(state);
    std::string_view bytes = encoded;
    // A write may take fewer bytes than asked; the loop goes on from where it stopped and retries
    // a call that a signal interrupted.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            ThrowSystemError("Cannot write the incident ledger " + fresh);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // The data must reach the disk before the rename makes it the ledger; otherwise a crash could
    // leave the ledger's name on incomplete bytes.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ThrowSystemError("Cannot write the incident ledger " + fresh);
    }
    // The rename replaces the old file in one step, so a reader finds either the former ledger or
    // this one.
    if (::rename(fresh.c_str(), path_.c_str()) != 0) {
        ThrowSystemError("Cannot replace the incident ledger " + path_);
    }
}

}  // namespace trevalon
