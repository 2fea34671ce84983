/*
 * Converts facilities and severities between enumerators, wire codes, display names and colour
 * keys. Severity ordinals equal wire codes, but facility ordinals differ at 8 and 9, so facility
 * conversions go through SwapUucpAndClockDaemonOne or kFacilitiesInWireOrder, which the
 * static_assert keeps in agreement. The term tables are indexed by wire code.
 */
#include "foundation/syslog_vocabulary.h"

namespace trevalon {
namespace {

struct FacilityTerms {
    std::string_view name;
    std::string_view colourKey;
};

// Indexed by wire code.
constexpr std::array<FacilityTerms, kFacilityCount> kFacilityTerms = {{
    {"Kernel", "Kernel"},
    {"User Level", "UserLevel"},
    {"Mail System", "MailSystem"},
    {"System Daemon", "SystemDaemon"},
    {"Security One", "SecurityOne"},
    {"Syslogd", "Syslogd"},
    {"LPR", "LPR"},
    {"NNTP", "NNTP"},
    {"UUCP", "UUCP"},
    {"Clock Daemon One", "ClockDaemonOne"},
    {"Security Two", "SecurityTwo"},
    {"FTP Daemon", "FTPDaemon"},
    {"NTP", "NTP"},
    {"Log Audit", "LogAudit"},
    {"Log Alert", "LogAlert"},
    {"Clock Daemon Two", "ClockDaemonTwo"},
    {"Local Use Zero", "LocalUseZero"},
    {"Local Use One", "LocalUseOne"},
    {"Local Use Two", "LocalUseTwo"},
    {"Local Use Three", "LocalUseThree"},
    {"Local Use Four", "LocalUseFour"},
    {"Local Use Five", "LocalUseFive"},
    {"Local Use Six", "LocalUseSix"},
    {"Local Use Seven", "LocalUseSeven"},
}};

struct SeverityTerms {
    std::string_view name;
};

// Indexed by wire code.
constexpr std::array<SeverityTerms, kSeverityCount> kSeverityTerms = {{
    {"Emergency"},
    {"Alert"},
    {"Critical"},
    {"Error"},
    {"Warning"},
    {"Notice"},
    {"Informational"},
    {"Debug"},
}};

// The declared order swaps 8 and 9 against the wire, so the mapping is its own inverse.
constexpr int SwapUucpAndClockDaemonOne(int value) {
    if (value == 8) {
        return 9;
    }
    if (value == 9) {
        return 8;
    }
    return value;
}

// Checks at compile time that entry c of kFacilitiesInWireOrder has ordinal Swap(c) for every c,
// so FacilityToWireCode and WireCodeToFacility are inverses: wire code 8 gives sfUUCP, ordinal 9,
// which maps back to 8.
constexpr bool WireOrderListMatchesSwap() {
    for (int code = 0; code < kFacilityCount; ++code) {
        const auto facility = kFacilitiesInWireOrder[static_cast<std::size_t>(code)];
        if (SwapUucpAndClockDaemonOne(static_cast<int>(facility)) != code) {
            return false;
        }
    }
    return true;
}
static_assert(WireOrderListMatchesSwap());

const FacilityTerms* TermsOf(SyslogFacility facility) {
    const int code = FacilityToWireCode(facility);
    // A negative code means an out-of-range value and yields null; the callers then leave their
    // output unchanged or return empty.
    return code < 0 ? nullptr : &kFacilityTerms[static_cast<std::size_t>(code)];
}

const SeverityTerms* TermsOf(SyslogSeverity severity) {
    const int code = SeverityToWireCode(severity);
    return code < 0 ? nullptr : &kSeverityTerms[static_cast<std::size_t>(code)];
}

}  // namespace

int FacilityToWireCode(SyslogFacility facility) {
    const int ordinal = static_cast<int>(facility);
    // An out-of-range ordinal returns -1 before the swap, because the swap would pass it through
    // unchanged.
    if (ordinal < 0 || ordinal >= kFacilityCount) {
        return -1;
    }
    return SwapUucpAndClockDaemonOne(ordinal);
}

std::optional<SyslogFacility> WireCodeToFacility(int code) {
    if (code < 0 || code >= kFacilityCount) {
        return std::nullopt;
    }
    // The table maps the code straight back: code 9 yields sfClockDaemonOne.
    return kFacilitiesInWireOrder[static_cast<std::size_t>(code)];
}

int SeverityToWireCode(SyslogSeverity severity) {
    const int ordinal = static_cast<int>(severity);
    // Severity ordinals already are wire codes.
    return ordinal < 0 || ordinal >= kSeverityCount ? -1 : ordinal;
}

std::optional<SyslogSeverity> WireCodeToSeverity(int code) {
    if (code < 0 || code >= kSeverityCount) {
        return std::nullopt;
    }
    return kSeveritiesInWireOrder[static_cast<std::size_t>(code)];
}

void FacilityToName(SyslogFacility facility, std::string& name) {
    if (const FacilityTerms* terms = TermsOf(facility)) {
        // sfUUCP has wire code 8, whose entry names it "UUCP".
        name = terms->name;
    }
}

void SeverityToName(SyslogSeverity severity, std::string& name) {
    if (const SeverityTerms* terms = TermsOf(severity)) {
        name = terms->name;
    }
}

SyslogFacility NameToFacility(std::string_view name) {
    // Scans the table in wire-code order and converts the matching index back through
    // kFacilitiesInWireOrder, since the index is a wire code, not an ordinal.
    for (std::size_t code = 0; code < kFacilityTerms.size(); ++code) {
        if (kFacilityTerms[code].name == name) {
            return kFacilitiesInWireOrder[code];
        }
    }
    // Also returned for a name that matches nothing, so an unknown name cannot be told from
    // "Kernel".
    return sfKernel;
}

SyslogSeverity NameToSeverity(std::string_view name) {
    for (std::size_t code = 0; code < kSeverityTerms.size(); ++code) {
        if (kSeverityTerms[code].name == name) {
            return kSeveritiesInWireOrder[code];
        }
    }
    // Likewise, slEmergency stands for any unknown name.
    return slEmergency;
}

std::string FacilityColourKey(SyslogFacility facility) {
    const FacilityTerms* terms = TermsOf(facility);
    // Out-of-range values give an empty key; the colour loop in settings passes only listed
    // facilities.
    return terms ? std::string(terms->colourKey) : std::string();
}

}  // namespace trevalon
