#pragma once

// How one alarm method delivers, as its row of table alarm_method configures it.

#include <string>

namespace trevalon {

// A method without a row stays disabled with empty texts and zero numbers; fields a method does
// not use stay so too.
struct AlarmMethodSettings {
    bool enable = false;
    std::string ip;  // host without "http://", or for "SMS by HTTP" a URL with a scheme
    int port = 0;
    bool authenticate = false;
    std::string username;
    std::string password;
    // "Email"
    std::string smtpMailAgent;
    std::string smtpFromAddress;
    // "SMS" (SMPP)
    std::string smsOa;
    int smsVersion = 0;
    std::string smsSystemType;
    int smsTon = 0;
    int smsNpi = 0;
    int smsDestTon = 0;
    int smsDestNpi = 0;
    int smsOrigTon = 0;
    int smsOrigNpi = 0;
    // "SMS by HTTP" and "Webhook"
    std::string urlMethod;
    std::string proxyIp;
    int proxyPort = 0;
    std::string proxyUsername;
    std::string proxyPassword;
    // "SMS by HTTP": the gateway's form fields
    std::string fieldMsisdn;
    std::string fieldMessage;
    // "SNMP": the agent's own
    int snmpTrapPort = 0;
    std::string snmpLocalEngineId;
    std::string snmpLocalhost;
    int timeout = 0;
    int readTimeout = 0;
    int retry = 0;
    // "Webhook" only (with ip as the URL, urlMethod "POST" or "PUT", the proxy and time-outs).
    std::string webhookHeaders;  // one "Name: value" per line
    std::string webhookBody;     // the body template
    bool webhookTlsVerify = true;
    std::string webhookCaFile;  // empty: the system's certificate authorities
};

}  // namespace trevalon
