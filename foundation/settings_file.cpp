/*
 * Reads and writes the engine settings in the system init file. One list, VisitKeys, names every
 * key with its section and field, and both Reader and Writer walk it, so a key added there is read
 * and saved alike. Reading first resets the file's groups to their defaults. Each key read then
 * falls back to the field's value and goes through Corrected, then Ceiling, or through
 * CorrectedHouseKeepDays, with a diagnostic warning whenever a too-large or out-of-range value is
 * replaced. Writing stores values as they stand and saves the file once at the end.
 */
#include "foundation/settings_file.h"

#include <algorithm>
#include <exception>
#include <string>

#include "foundation/app_paths.h"
#include "foundation/catalogue.h"
#include "foundation/diagnostic_log.h"
#include "foundation/local_identity.h"
#include "foundation/syslog_vocabulary.h"
#include "platform/ini_file.h"

namespace trevalon {
namespace {

// How a read integer is brought into range; the fallback is the field's value before the read,
// which is its default because the settings were reset first.
enum class Correction {
    kNone,
    kPositive,           // <= 0 gives the default
    kNonNegative,        // < 0 gives the default
    kBufferSize,         // below 8192 gives 8192, above 65536 gives 65536
    kMessageSize,        // <= 0 gives the default, below 2048 gives 2048, above 1 MiB gives 1 MiB
    kConnectionCap,      // <= 0 gives the default, above 65536 gives 65536
    kStatusConnections,  // <= 0 gives the default, above 256 gives 256
};

// The largest value a key takes, 0 for none; more is lowered to it with a warning naming the
// key. More connections would only let peers take threads and files.
int Ceiling(Correction correction) {
    switch (correction) {
        case Correction::kBufferSize:
            return kLargestBufferSize;
        case Correction::kMessageSize:
            return kLargestMessageSize;
        case Correction::kConnectionCap:
            return 65536;
        case Correction::kStatusConnections:
            return 256;
        // kNone, kPositive and kNonNegative have no ceiling, so Reader::Integer skips the check
        // for them.
        default:
            return 0;
    }
}

// Applies only the lower bound and the fallback, silently; the upper bound comes afterwards from
// Ceiling, with a warning.
int Corrected(int value, int fallback, Correction correction) {
    switch (correction) {
        case Correction::kPositive:
        case Correction::kConnectionCap:
        case Correction::kStatusConnections:
            return value <= 0 ? fallback : value;
        case Correction::kNonNegative:
            return value < 0 ? fallback : value;
        case Correction::kBufferSize:
            // No fallback here: 0 or a negative size also becomes 8192.
            return value < 8192 ? 8192 : value;
        case Correction::kMessageSize:
            // For example, 0 gives the default, 1000 gives 2048, and 2000000 is passed on for the
            // ceiling to lower to 1048576.
            return value <= 0 ? fallback : (value < 2048 ? 2048 : value);
        case Correction::kNone:
            break;
    }
    return value;
}

// A retention the service cannot keep: at least 1 day (<= 0 gives the default) and at most
// kMostHouseKeepDays; a value out of that range is named in the diagnostic log with the days
// used instead.
int CorrectedHouseKeepDays(const char* section, const char* key, int value, int fallback) {
    // For example, 0 or -1 gives the fallback, 4000 gives 3650, and 30 stays 30; each changed
    // value is warned about.
    const int corrected = value <= 0 ? fallback : std::min(value, kMostHouseKeepDays);
    if (corrected != value) {
        WriteDiagnostic("System init file: " + std::string(key) + "=" + std::to_string(value) +
                            " of section " + section + " is out of range 1 to " +
                            std::to_string(kMostHouseKeepDays) + "; " + std::to_string(corrected) +
                            " is used.",
                        kLevelWarning);
    }
    return corrected;
}

// Reads every key with the field's present value as the default it passes to the ini file, and
// writes the result back into the field.
struct Reader {
    const platform::IniFile& ini;
    void Text(const char* section, const char* key, std::string& field) const {
        field = ini.ReadString(section, key, field);
    }
    void Integer(const char* section, const char* key, int& field, Correction correction) const {
        // For SysLogTCPMaxConnections, 0 becomes the field's default, while 100000 passes
        // Corrected unchanged and the ceiling then lowers it to 65536, warning with 100000.
        field = Corrected(ini.ReadInteger(section, key, field), field, correction);
        const int ceiling = Ceiling(correction);
        if (ceiling > 0 && field > ceiling) {
            WriteDiagnostic("System init file: " + std::string(key) + "=" + std::to_string(field) +
                                " of section " + section + " is more than " +
                                std::to_string(ceiling) + "; " + std::to_string(ceiling) +
                                " is used.",
                            kLevelWarning);
            field = ceiling;
        }
    }
    void Boolean(const char* section, const char* key, bool& field) const {
        field = ini.ReadBool(section, key, field);
    }
    void HouseKeepDays(const char* section, const char* key, int& field) const {
        // The value read, not the field, is corrected, and the field's present value is the
        // fallback.
        field = CorrectedHouseKeepDays(section, key, ini.ReadInteger(section, key, field), field);
    }
};

// Writes each field as it stands, corrected or not; the Correction is taken only so VisitKeys can
// call Reader and Writer the same way.
struct Writer {
    platform::IniFile& ini;
    void Text(const char* section, const char* key, const std::string& field) const {
        ini.WriteString(section, key, field);
    }
    void Integer(const char* section, const char* key, int field, Correction) const {
        ini.WriteInteger(section, key, field);
    }
    void Boolean(const char* section, const char* key, bool field) const {
        ini.WriteBool(section, key, field);
    }
    void HouseKeepDays(const char* section, const char* key, int field) const {
        ini.WriteInteger(section, key, field);
    }
};

// Every key in file order. The settings start out holding the defaults, so a reader falls back
// to the field's own value.
template <typename Settings, typename Visitor>
void VisitKeys(Settings& s, const Visitor& v) {
    // Settings is EngineSettings or const EngineSettings, so the same list binds mutable fields
    // for Reader and read-only ones for Writer.
    v.Boolean("System", "InitStart", s.System.InitStart);
    v.Boolean("System", "SysLogUDPEnable", s.System.SysLogUDPEnable);
    v.Text("System", "SysLogPort", s.System.SysLogPort);
    v.Integer("System", "SysLogBufferSize", s.System.SysLogBufferSize, Correction::kBufferSize);
    v.Integer("System", "SysLogMessageIPType", s.System.SysLogMessageIPType,
              Correction::kNonNegative);
    v.Boolean("System", "SysLogTCPEnable", s.System.SysLogTCPEnable);
    v.Text("System", "SysLogTCPPort", s.System.SysLogTCPPort);
    v.Integer("System", "SysLogTCPTimeout", s.System.SysLogTCPTimeout, Correction::kPositive);
    v.Integer("System", "SysLogMaxMessageSize", s.System.SysLogMaxMessageSize,
              Correction::kMessageSize);
    v.Integer("System", "SysLogTCPMaxConnections", s.System.SysLogTCPMaxConnections,
              Correction::kConnectionCap);
    v.Boolean("System", "SysLogTLSEnable", s.System.SysLogTLSEnable);
    v.Text("System", "SysLogTLSPort", s.System.SysLogTLSPort);
    v.Text("System", "SysLogTLSCertFile", s.System.SysLogTLSCertFile);
    v.Text("System", "SysLogTLSKeyFile", s.System.SysLogTLSKeyFile);
    v.Text("System", "SysLogTLSCAFile", s.System.SysLogTLSCAFile);
    v.Text("System", "SysLogTLSClientAuth", s.System.SysLogTLSClientAuth);
    v.Text("System", "SysLogTLSPermittedPeers", s.System.SysLogTLSPermittedPeers);
    v.Integer("System", "SysLogTLSHandshakeTimeout", s.System.SysLogTLSHandshakeTimeout,
              Correction::kPositive);
    v.Integer("System", "SysLogTLSMaxConnections", s.System.SysLogTLSMaxConnections,
              Correction::kConnectionCap);
    v.Boolean("System", "SysLogIPv6", s.System.SysLogIPv6);
    v.Boolean("System", "StatusHTTPEnable", s.System.StatusHTTPEnable);
    v.Text("System", "StatusHTTPAddress", s.System.StatusHTTPAddress);
    v.Text("System", "StatusHTTPPort", s.System.StatusHTTPPort);
    v.Boolean("System", "StatusHTTPTLS", s.System.StatusHTTPTLS);
    v.Text("System", "StatusHTTPCertFile", s.System.StatusHTTPCertFile);
    v.Text("System", "StatusHTTPKeyFile", s.System.StatusHTTPKeyFile);
    v.Text("System", "StatusHTTPToken", s.System.StatusHTTPToken);
    v.Integer("System", "StatusHTTPMaxConnections", s.System.StatusHTTPMaxConnections,
              Correction::kStatusConnections);
    v.Integer("System", "StatusHTTPTimeout", s.System.StatusHTTPTimeout, Correction::kPositive);
    v.Text("System", "StatusHTTPPublicURL", s.System.StatusHTTPPublicURL);
    v.Boolean("System", "ClusterEnable", s.System.ClusterEnable);
    v.Text("System", "ClusterNodeName", s.System.ClusterNodeName);
    v.Integer("System", "ClusterLeaseSeconds", s.System.ClusterLeaseSeconds, Correction::kPositive);
    v.Integer("System", "ClusterGraceSeconds", s.System.ClusterGraceSeconds,
              Correction::kNonNegative);
    v.Text("Database", "Host", s.Database.Host);
    v.Text("Database", "Port", s.Database.Port);
    v.Text("Database", "DBUsername", s.Database.DBUsername);
    v.Text("Database", "DBPassword", s.Database.DBPassword);
    v.Text("System Log", "Filename", s.SystemLog.Filename);
    // HouseKeepDay keys go through CorrectedHouseKeepDays rather than Corrected, so they are held
    // to the range 1 to kMostHouseKeepDays.
    v.HouseKeepDays("System Log", "HouseKeepDay", s.SystemLog.HouseKeepDay);
    v.Boolean("SysLog File Backup", "Enable", s.FileBackup.Enable);
    v.Text("SysLog File Backup", "FilenamePath", s.FileBackup.FilenamePath);
    v.Text("SysLog File Backup", "Filename", s.FileBackup.Filename);
    v.HouseKeepDays("SysLog File Backup", "HouseKeepDay", s.FileBackup.HouseKeepDay);
    v.Boolean("SysLog DB Backup", "Enable", s.DbBackup.Enable);
    v.Text("SysLog DB Backup", "Type", s.DbBackup.Type);
    v.HouseKeepDays("SysLog DB Backup", "HouseKeepDay", s.DbBackup.HouseKeepDay);
    v.Integer("SysLog DB Backup", "Connections", s.DbBackup.Connections, Correction::kPositive);
    v.Integer("SysLog DB Backup", "SpoolLimitMB", s.DbBackup.SpoolLimitMB, Correction::kPositive);
    v.Integer("Alarming", "NoConcurrentAlarm", s.Alarming.NoConcurrentAlarm, Correction::kPositive);
    v.Integer("Alarming", "NoQueuingAlarm", s.Alarming.NoQueuingAlarm, Correction::kPositive);
    v.Integer("Alarming", "QueningSecond", s.Alarming.QueningSecond, Correction::kPositive);
    v.Text("Alarming", "IncidentOperator", s.Alarming.IncidentOperator);
    v.Integer("System", "WindowWidth", s.System.WindowWidth, Correction::kNonNegative);
    v.Integer("System", "WindowHeight", s.System.WindowHeight, Correction::kNonNegative);
    v.Boolean("System", "ShowFunctionBar", s.System.ShowFunctionBar);
    v.Boolean("System", "RunAsService", s.System.RunAsService);
    v.Boolean("System", "runAsWinService", s.System.RunAsWinService);
    v.Boolean("System", "ShowWindowAlarmLog", s.System.ShowWindowAlarmLog);
    v.Integer("System", "ShowLogItem", s.System.ShowLogItem, Correction::kNonNegative);
    v.Text("System", "VersionCheckURL", s.System.VersionCheckURL);
    // One key per facility in section Message, in wire-code order: wire code 8 is sfUUCP, so key
    // "UUCP" holds MessageColours[8].
    for (std::size_t wireCode = 0; wireCode < kFacilitiesInWireOrder.size(); ++wireCode) {
        v.Text("Message", FacilityColourKey(kFacilitiesInWireOrder[wireCode]).c_str(),
               s.MessageColours[wireCode]);
    }
}

// Restores every group the file holds to its defaults and leaves the rest of the settings, such as
// AppPath and IniFileName, as they were, so a key removed from the file since the last read gets
// its default again.
void ResetFileValues(EngineSettings& settings) {
    const EngineSettings defaults;
    settings.System = defaults.System;
    settings.Database = defaults.Database;
    settings.SystemLog = defaults.SystemLog;
    settings.FileBackup = defaults.FileBackup;
    // Its default depends on AppPath, so it is set after the group is copied and needs AppPath to
    // be set already.
    settings.FileBackup.FilenamePath = InstallationFolder(settings.AppPath, "log");
    settings.DbBackup = defaults.DbBackup;
    settings.Alarming = defaults.Alarming;
    settings.MessageColours = defaults.MessageColours;
}

}  // namespace

void ReadSettingsFile(EngineSettings& settings) {
    // Reset before the try, so even a file that cannot be read leaves defaults rather than stale
    // values.
    ResetFileValues(settings);
    try {
        const platform::IniFile ini(settings.IniFileName);
        // FirstRun is set only once the file object exists; if that constructor throws, FirstRun
        // keeps its earlier value.
        settings.FirstRun = !ini.Existed();
        const Reader reader{ini};
        // Read outside VisitKeys, so SaveSettings never writes it back.
        reader.Boolean("System", "isDebug", settings.System.isDebug);
        VisitKeys(settings, reader);
    } catch (const std::exception& error) {
        WriteDiagnostic(WithErrorText(catalogue::kSystemInitFileNotFound, error.what()),
                        kLevelWarning);
    }
}

void LoadSettings(EngineSettings& settings) {
    ReadSettingsFile(settings);
    // Runs after the file is read and receives the settings with the file's values.
    DiscoverLocalIdentity(settings);
}

bool SaveSettings(const EngineSettings& settings) {
    try {
        // The file is saved only after every key has been written to the ini object; an exception
        // from opening, writing or saving returns false after the warning.
        platform::IniFile ini(settings.IniFileName);
        VisitKeys(settings, Writer{ini});
        ini.Save();
        return true;
    } catch (const std::exception& error) {
        WriteDiagnostic(WithErrorText(catalogue::kSystemInitFileNotFound, error.what()),
                        kLevelWarning);
        return false;
    }
}

}  // namespace trevalon
