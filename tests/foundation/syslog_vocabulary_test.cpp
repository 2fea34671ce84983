/*
 * Tests of the syslog vocabulary: each facility and severity maps both ways to its wire code and
 * name, and one way to its rule-flag column name, plus a colour key for facilities. The expected
 * tables are written in wire-code order, so a row's index is its wire code and each loop checks
 * every mapping against one row. Other tests show that the declared enum order differs from wire
 * order for UUCP and ClockDaemonOne. They also check that codes and enum values out of range give
 * -1, no value or empty text, and that name lookup must match exactly.
 */
#include "foundation/syslog_vocabulary.h"

#include "engine/configuration/rule_flag_columns.h"

#include <gtest/gtest.h>

#include <string>

namespace trevalon {
namespace {

// One expected row per facility: its enum value, display name, rule-flag column and [Message]
// colour key.
struct FacilityRow {
    SyslogFacility facility;
    const char* name;
    const char* ruleColumn;
    const char* colourKey;
};

// In wire-code order.
const FacilityRow kFacilityRows[] = {
    {sfKernel, "Kernel", "facility_sfKernel", "Kernel"},
    {sfUserLevel, "User Level", "facility_sfUserLevel", "UserLevel"},
    {sfMailSystem, "Mail System", "facility_sfMailSystem", "MailSystem"},
    {sfSystemDaemon, "System Daemon", "facility_sfSystemDaemon", "SystemDaemon"},
    {sfSecurityOne, "Security One", "facility_sfSecurityOne", "SecurityOne"},
    {sfSysLogInternal, "Syslogd", "facility_sfSysLogInternal", "Syslogd"},
    {sfLPR, "LPR", "facility_sfLPR", "LPR"},
    {sfNNTP, "NNTP", "facility_sfNNTP", "NNTP"},
    {sfUUCP, "UUCP", "facility_sfUUCP", "UUCP"},
    {sfClockDaemonOne, "Clock Daemon One", "facility_sfClockDaemonOne", "ClockDaemonOne"},
    {sfSecurityTwo, "Security Two", "facility_sfSecurityTwo", "SecurityTwo"},
    {sfFTPDaemon, "FTP Daemon", "facility_sfFTPDaemon", "FTPDaemon"},
    {sfNTP, "NTP", "facility_sfNTP", "NTP"},
    {sfLogAudit, "Log Audit", "facility_sfLogAudit", "LogAudit"},
    {sfLogAlert, "Log Alert", "facility_sfLogAlert", "LogAlert"},
    {sfClockDaemonTwo, "Clock Daemon Two", "facility_sfClockDaemonTwo", "ClockDaemonTwo"},
    {sfLocalUseZero, "Local Use Zero", "facility_sfLocalUseZero", "LocalUseZero"},
    {sfLocalUseOne, "Local Use One", "facility_sfLocalUseOne", "LocalUseOne"},
    {sfLocalUseTwo, "Local Use Two", "facility_sfLocalUseTwo", "LocalUseTwo"},
    {sfLocalUseThree, "Local Use Three", "facility_sfLocalUseThree", "LocalUseThree"},
    {sfLocalUseFour, "Local Use Four", "facility_sfLocalUseFour", "LocalUseFour"},
    {sfLocalUseFive, "Local Use Five", "facility_sfLocalUseFive", "LocalUseFive"},
    {sfLocalUseSix, "Local Use Six", "facility_sfLocalUseSix", "LocalUseSix"},
    {sfLocalUseSeven, "Local Use Seven", "facility_sfLocalUseSeven", "LocalUseSeven"},
};

// Severity rows have no colour key, because only facilities are used as colour keys.
struct SeverityRow {
    SyslogSeverity severity;
    const char* name;
    const char* ruleColumn;
};

const SeverityRow kSeverityRows[] = {
    {slEmergency, "Emergency", "severity_slEmergency"},
    {slAlert, "Alert", "severity_slAlert"},
    {slCritical, "Critical", "severity_slCritical"},
    {slError, "Error", "severity_slError"},
    {slWarning, "Warning", "severity_slWarning"},
    {slNotice, "Notice", "severity_slNotice"},
    {slInformational, "Informational", "severity_slInformational"},
    {slDebug, "Debug", "severity_slDebug"},
};

TEST(SyslogVocabularyTest, EveryFacilityHasItsWireCodeNameRuleColumnAndColourKey) {
    // The size check comes first, so indexing the table by code can never run past its end.
    ASSERT_EQ(std::size(kFacilityRows), static_cast<std::size_t>(kFacilityCount));
    for (int code = 0; code < kFacilityCount; ++code) {
        const FacilityRow& row = kFacilityRows[code];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FacilityToWireCode(row.facility), code);
        EXPECT_EQ(WireCodeToFacility(code), row.facility);
        EXPECT_EQ(kFacilitiesInWireOrder[static_cast<std::size_t>(code)], row.facility);
        std::string name;
        // The name comes back through an out-parameter; later tests check that it is left alone
        // for unknown values.
        FacilityToName(row.facility, name);
        EXPECT_EQ(name, row.name);
        EXPECT_EQ(NameToFacility(row.name), row.facility);
        EXPECT_EQ(FacilityRuleColumn(row.facility), row.ruleColumn);
        EXPECT_EQ(FacilityColourKey(row.facility), row.colourKey);
    }
}

TEST(SyslogVocabularyTest, EverySeverityHasItsWireCodeNameAndRuleColumn) {
    ASSERT_EQ(std::size(kSeverityRows), static_cast<std::size_t>(kSeverityCount));
    for (int code = 0; code < kSeverityCount; ++code) {
        const SeverityRow& row = kSeverityRows[code];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SeverityToWireCode(row.severity), code);
        EXPECT_EQ(WireCodeToSeverity(code), row.severity);
        EXPECT_EQ(kSeveritiesInWireOrder[static_cast<std::size_t>(code)], row.severity);
        std::string name;
        SeverityToName(row.severity, name);
        EXPECT_EQ(name, row.name);
        EXPECT_EQ(NameToSeverity(row.name), row.severity);
        EXPECT_EQ(SeverityRuleColumn(row.severity), row.ruleColumn);
    }
}

// The ordinals 8 and 9 are swapped against the wire codes, so a facility must go through
// FacilityToWireCode and never be cast straight to its code.
TEST(SyslogVocabularyTest, DeclaredOrderPutsClockDaemonOneBeforeUucp) {
    EXPECT_EQ(static_cast<int>(sfClockDaemonOne), 8);
    EXPECT_EQ(static_cast<int>(sfUUCP), 9);
    EXPECT_EQ(FacilityToWireCode(sfUUCP), 8);
    EXPECT_EQ(FacilityToWireCode(sfClockDaemonOne), 9);
    EXPECT_EQ(WireCodeToFacility(8), sfUUCP);
    EXPECT_EQ(WireCodeToFacility(9), sfClockDaemonOne);
}

// Codes 24 and 8 are one past the last facility and severity; both they and -1 give an empty
// result.
TEST(SyslogVocabularyTest, WireCodesOutsideTheRangeHaveNoValue) {
    EXPECT_FALSE(WireCodeToFacility(-1));
    EXPECT_FALSE(WireCodeToFacility(24));
    EXPECT_FALSE(WireCodeToSeverity(-1));
    EXPECT_FALSE(WireCodeToSeverity(8));
}

// Enum values cast from out-of-range ints leave the name unchanged, give wire code -1 and give
// empty column and colour strings.
TEST(SyslogVocabularyTest, ValuesOutsideTheEnumerationChangeNothing) {
    for (const int ordinal : {-1, 24, 1000}) {
        const auto facility = static_cast<SyslogFacility>(ordinal);
        std::string name = "unchanged";
        FacilityToName(facility, name);
        EXPECT_EQ(name, "unchanged");
        EXPECT_EQ(FacilityToWireCode(facility), -1);
        EXPECT_EQ(FacilityRuleColumn(facility), "");
        EXPECT_EQ(FacilityColourKey(facility), "");
    }
    for (const int ordinal : {-1, 8, 1000}) {
        const auto severity = static_cast<SyslogSeverity>(ordinal);
        std::string name = "unchanged";
        SeverityToName(severity, name);
        EXPECT_EQ(name, "unchanged");
        EXPECT_EQ(SeverityToWireCode(severity), -1);
        EXPECT_EQ(SeverityRuleColumn(severity), "");
    }
}

// Names match only exactly: other case, extra spaces, a newline, a prefix, the colour key or the
// rule column all fall back to the first value. A result of slEmergency or sfKernel therefore does
// not prove that the name was known.
TEST(SyslogVocabularyTest, UnknownNamesYieldTheFirstValue) {
    for (const char* name : {"", "notice", "NOTICE", "Notice ", " Notice", "Notice\n", "Not"}) {
        EXPECT_EQ(NameToSeverity(name), slEmergency) << '"' << name << '"';
    }
    for (const char* name :
         {"", "uucp", "User level", "UserLevel", "Local Use Seven ", "facility_sfUUCP"}) {
        EXPECT_EQ(NameToFacility(name), sfKernel) << '"' << name << '"';
    }
    // A name of five bytes ending in NUL does not match "UUCP", so the comparison uses the full
    // string length.
    EXPECT_EQ(NameToFacility(std::string("UUCP\0", 5)), sfKernel);
}

}  // namespace
}  // namespace trevalon
