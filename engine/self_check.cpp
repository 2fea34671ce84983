/*
 * Gathers the engine's own health figures once per check, hands them to SelfAlarmWatch, and turns
 * each event it returns into an Alarm raised through the parts' dispatch. Run reads the
 * configuration snapshot and the clock once, so the figures, the watch and the alarms of one check
 * share one time and one configuration. Gather reads the row hold, the running counters, the
 * delivery tallies, the log disk through statvfs and the certificates. The certificates are kept
 * in the SelfCheck between checks and read again only when needed. SelfAlarmOf builds each alarm
 * from the family's methods and people.
 */
#include "engine/self_check.h"

#include <sys/statvfs.h>

#include "engine/alarms/delivery_factories.h"
#include "engine/pool/delivery_work_item.h"
#include "engine/reception/certificate_expiry.h"
#include "engine/rows/row_outage_hold.h"
#include "foundation/delivery_tally.h"
#include "foundation/engine_counters.h"
#include "foundation/syslog_vocabulary.h"

namespace trevalon {
namespace {

// The family's name serves as both the rule name and the source of every alarm built here.
constexpr std::string_view kFamilyName = "Trevalon itself";
// How long an expiry read from the certificate files is reused before Certificates opens the files
// again.
constexpr std::chrono::minutes kCertificatesReadEvery{1};

// The files of the TLS listener's certificate and of the status endpoint's when it has its own,
// with what the alarms call them.
std::vector<std::pair<std::string, std::string>> CertificateFiles(const EngineSettings& settings) {
    const EngineSettings::SystemSection& system = settings.System;
    std::vector<std::pair<std::string, std::string>> files;
    if (system.SysLogTLSEnable && !system.SysLogTLSCertFile.empty()) {
        files.emplace_back("TLS listener certificate " + system.SysLogTLSCertFile,
                           system.SysLogTLSCertFile);
    }
    // The status endpoint's file is skipped when it is the listener's file, so the same file is
    // read and listed only once.
    if (system.StatusHTTPEnable && system.StatusHTTPTLS && !system.StatusHTTPCertFile.empty() &&
        system.StatusHTTPCertFile != system.SysLogTLSCertFile) {
        files.emplace_back("status endpoint certificate " + system.StatusHTTPCertFile,
                           system.StatusHTTPCertFile);
    }
    return files;
}

}  // namespace

void SelfCheck::Run(const EngineSettings& settings) {
    // The snapshot is held for the whole check, so the configuration that chose the alarms stays
    // alive while they are built.
    const std::shared_ptr<const ConfigurationSnapshot> configuration =
        parts_.configuration.Snapshot();
    const TimePoint now = EngineClock().Now();
    // Events come back in the watch's order, and each is raised as soon as it is built.
    for (const SelfAlarmEvent& event :
         watch_.Check(now, Gather(settings, now), configuration->selfAlarms)) {
        parts_.raise(SelfAlarmOf(event, *configuration, now));
    }
}

SelfFigures SelfCheck::Gather(const EngineSettings& settings, TimePoint now) {
    SelfFigures figures;
    const RowOutageHold::Figures hold = parts_.hold.CurrentFigures();
    figures.databaseDown = hold.holding;
    // quorumLost is optional in Parts; an empty function counts as not cut off.
    figures.quorumLost = parts_.quorumLost && parts_.quorumLost();
    figures.spoolBytes = hold.spoolBytes;
    figures.spoolLimitBytes = hold.spoolLimitBytes;
    figures.logFolder = settings.LogFolder;
    struct statvfs disk {};
    // A failed statvfs, an empty folder or a disk of zero blocks leaves diskFreePercent empty,
    // which also keeps the division from dividing by zero. Example: f_bavail 250 and f_blocks 1000
    // give 25.0. f_bavail counts only the blocks free to unprivileged users.
    if (!settings.LogFolder.empty() && statvfs(settings.LogFolder.c_str(), &disk) == 0 &&
        disk.f_blocks > 0) {
        figures.diskFreePercent =
            100.0 * static_cast<double>(disk.f_bavail) / static_cast<double>(disk.f_blocks);
    }
    figures.kernelDrops = Counters().udpKernelDrops.Get();
    figures.poolRefusals = Counters().poolRefusals.Get();
    const auto deliveries = Deliveries().Snapshot();
    for (const AlarmMethodKind method : kAlarmMethodKinds) {
        // A tally is looked up by the delivery name derived from the method's failure title; a
        // method with no tally keeps its count at 0.
        const auto tally =
            deliveries.find(std::string(DeliveryMethodName(DeliveryFailureTitle(method))));
        if (tally != deliveries.end()) {
            figures.failuresInARow[static_cast<std::size_t>(method)] = tally->second.failedInARow;
        }
    }
    figures.certificates = Certificates(settings, now);
    return figures;
}

const std::vector<SelfFigures::Certificate>& SelfCheck::Certificates(const EngineSettings& settings,
                                                                     TimePoint now) {
    auto files = CertificateFiles(settings);
    // The cache is reused only for the same file list, less than a minute after the last read, and
    // with the clock not behind that read; a clock that went back forces a read. Example: read at
    // 10:00:00, a check at 10:00:59 reuses it, one at 10:01:00 reads again.
    if (files == certificateFiles_ && now - certificatesRead_ < kCertificatesReadEvery &&
        now >= certificatesRead_) {
        return certificates_;
    }
    certificateFiles_ = std::move(files);
    certificatesRead_ = now;
    certificates_.clear();
    for (const auto& [name, path] : certificateFiles_) {
        // A file whose expiry cannot be read is left out of the list.
        if (const std::optional<TimePoint> notAfter = CertificateNotAfter(path)) {
            certificates_.push_back({name, *notAfter});
        }
    }
    return certificates_;
}

Alarm SelfAlarmOf(const SelfAlarmEvent& event, const ConfigurationSnapshot& configuration,
                  TimePoint now) {
    const SelfAlarms& family = configuration.selfAlarms;
    Alarm alarm;
    alarm.ruleName = std::string(kFamilyName);
    for (const AlarmMethodKind method : kAlarmMethodKinds) {
        // A method is used only when the family chose it and it is enabled in the configuration.
        alarm.methods.Set(method,
                          family.methods.Has(method) && configuration.Method(method).enable);
    }
    // A trap needs the OID and community of a rule's SNMP page, which the family has not.
    alarm.methods.Set(AlarmMethodKind::kSnmp, false);
    // The failing method is dropped only when another method remains. Example: with email and SMS
    // chosen and SMS failing, the alarm goes by email alone; with SMS as the only method, it still
    // goes by SMS.
    if (event.failingMethod) {
        const AlarmMethodSet others = alarm.methods.Without({*event.failingMethod});
        if (others.Any()) {
            alarm.methods = others;
        }
    }
    alarm.recipients = family.people;
    alarm.timeStamp = FormatDateTime(ToLocalTime(now));
    alarm.source = std::string(kFamilyName);
    FacilityToName(sfSysLogInternal, alarm.facilityName);
    // A cleared condition pages as a Notice and a raised one as a Warning.
    SeverityToName(event.recovered ? slNotice : slWarning, alarm.severityName);
    alarm.content = event.text;
    alarm.text = event.text;
    return alarm;
}

}  // namespace trevalon
