#pragma once

#include <array>
#include <string>

#include "foundation/published_value.h"

namespace trevalon {

inline constexpr int kFacilityCount = 24;

// SysInit.ini after defaults and corrections, plus what start-up learns about the machine.
struct EngineSettings {
    struct SystemSection {
        bool isDebug = false;
        bool InitStart = true;
        bool SysLogUDPEnable = true;
        std::string SysLogPort = "514";
        int SysLogBufferSize = 8192;
        int SysLogMessageIPType = 1;
        bool SysLogTCPEnable = false;
        std::string SysLogTCPPort = "1468";
        int SysLogTCPTimeout = 5000;
        // Bytes a message on a TCP or TLS stream may have; longer ones are cut there.
        int SysLogMaxMessageSize = 64 * 1024;
        // Connections the TCP and the TLS receiver each keep open at most; more are refused, so
        // that a flood cannot exhaust threads and files.
        int SysLogTCPMaxConnections = 1000;
        int SysLogTLSMaxConnections = 1000;
        // Syslog over TLS: same connection handling as TCP, with the server's certificate.
        bool SysLogTLSEnable = false;
        std::string SysLogTLSPort = "6514";
        std::string SysLogTLSCertFile;  // PEM, the server certificate and its chain
        std::string SysLogTLSKeyFile;   // PEM, its private key
        std::string SysLogTLSCAFile;    // PEM, the CAs that client certificates are checked against
        // "require", "optional" or "off": whether a client must show a certificate.
        std::string SysLogTLSClientAuth = "off";
        // Names a client certificate must carry, separated by commas or spaces; empty: any.
        std::string SysLogTLSPermittedPeers;
        int SysLogTLSHandshakeTimeout = 10000;  // milliseconds
        // Listeners on [::], taking IPv6 senders besides IPv4 ones; off: IPv4 only.
        bool SysLogIPv6 = false;
        // The status endpoint for monitoring (/metrics, /health, /ready over HTTP), off unless
        // enabled; on loopback unless another address is set.
        bool StatusHTTPEnable = false;
        std::string StatusHTTPAddress = "127.0.0.1";
        std::string StatusHTTPPort = "9514";
        bool StatusHTTPTLS = false;
        // PEM files of its certificate and key; empty: the TLS listener's.
        std::string StatusHTTPCertFile;
        std::string StatusHTTPKeyFile;
        // A request must bring it as "Authorization: Bearer <token>"; empty: none is asked for.
        std::string StatusHTTPToken;
        int StatusHTTPMaxConnections = 16;
        int StatusHTTPTimeout = 10;  // seconds a connection may stay idle
        // Where people reach the status endpoint, as "https://host[:port][/path]": the pages of
        // rules that open incidents carry a link there to acknowledge or resolve the incident;
        // empty: no links, and the endpoint answers none.
        std::string StatusHTTPPublicURL;
        // Two or more programs on one clustered database: each receives and stores, and only the
        // holder of the lease pages escalations, silences and maintenance ends, and keeps house.
        // Off: this program does all of it, as the only one. Read at the start.
        bool ClusterEnable = false;
        // This program's name among them; empty: the host name.
        std::string ClusterNodeName;
        // How long the lease lasts without being renewed: a leader that is gone is followed
        // this long after its last renewal.
        int ClusterLeaseSeconds = 10;
        // How much longer the others wait before they take over a lease that ran out: room for
        // a leader whose clock runs slow. A leader that ends cleanly gives its lease up at once.
        int ClusterGraceSeconds = 0;
        // Keys only the manager reads and writes.
        int WindowWidth = 800;
        int WindowHeight = 600;
        bool ShowFunctionBar = true;
        bool RunAsService = false;
        bool RunAsWinService = false;
        bool ShowWindowAlarmLog = true;
        int ShowLogItem = 100;
        // Where the manager asks for the newest release, without "http://"; empty: never.
        std::string VersionCheckURL = "www.trevalon.invalid/version.xml";
    };
    struct DatabaseSection {
        std::string Host = "localhost";
        std::string Port = "3306";
        std::string DBUsername = "root";
        std::string DBPassword;
    };
    struct SystemLogSection {
        std::string Filename = "system_";
        int HouseKeepDay = 7;
    };
    struct FileBackupSection {
        bool Enable = true;
        std::string FilenamePath;  // defaults to LogFolder; used as a plain prefix
        std::string Filename = "syslog_";
        int HouseKeepDay = 7;
    };
    struct DbBackupSection {
        bool Enable = true;
        std::string Type = "MySQL";
        int HouseKeepDay = 7;
        // Open connections the row inserts share, so a burst never exceeds the server's limit.
        int Connections = 8;
        // Megabytes the spool of rows held while the server cannot be reached may grow to.
        int SpoolLimitMB = 1024;
    };
    struct AlarmingSection {
        int NoConcurrentAlarm = 500;
        int NoQueuingAlarm = 1000;
        int QueningSecond = 600;
        // Who the manager's actions on incidents are signed by; empty: the desktop login's user.
        std::string IncidentOperator;
    };

    SystemSection System;
    DatabaseSection Database;
    SystemLogSection SystemLog;
    FileBackupSection FileBackup;
    DbBackupSection DbBackup;
    AlarmingSection Alarming;
    // Section "Message": the live list's colour per facility, indexed by wire code.
    std::array<std::string, kFacilityCount> MessageColours;

    std::string AppPath;
    std::string IniFileName;
    std::string LogFolder;
    std::string ServicePath;
    bool FirstRun = false;
    std::string HostName;
    std::string LocalIP;

    EngineSettings();
};

// The settings an engine runs on. Readers take the snapshot they need and keep it for the work at
// hand (one message, one delivery); a change publishes a whole new snapshot.
using PublishedSettings = PublishedValue<EngineSettings>;
using SettingsSnapshot = PublishedSettings::Snapshot;

}  // namespace trevalon
