#pragma once

// How one alarm method delivers, as its row of table alarm_method configures it: the parts every
// method shares, and one group of fields per kind that uses them.

#include <string>

namespace trevalon {

// "Email"
struct SmtpSettings {
    std::string mailAgent;
    std::string fromAddress;
};

// "SMS" over SMPP: the originator address and the numbering plans.
struct SmppSettings {
    std::string oa;
    int version = 0;
    std::string systemType;
    int ton = 0;
    int npi = 0;
    int destTon = 0;
    int destNpi = 0;
    int origTon = 0;
    int origNpi = 0;
    // Whether a receiver stays bound for the texts sent back, which acknowledge and resolve
    // incidents (engine/sms_reply).
    bool receiveReplies = false;
};

// "SMS by HTTP" and "Webhook"
struct HttpProxySettings {
    std::string ip;
    int port = 0;
    std::string username;
    std::string password;
};

// "SMS by HTTP": the gateway's form fields for the number and the text.
struct HttpGatewayFields {
    std::string msisdn;
    std::string message;
};

// "SNMP": the trap agent's own.
struct SnmpAgentSettings {
    int trapPort = 0;
    std::string localEngineId;
    std::string localhost;
};

// "Webhook" (with ip as the URL, urlMethod "POST" or "PUT", the proxy and the time-outs).
struct WebhookSettings {
    std::string headers;  // one "Name: value" per line
    std::string body;     // the body template
    bool tlsVerify = true;
    std::string caFile;  // empty: the system's certificate authorities
};

// A method without a row stays disabled with empty texts and zero numbers; fields a method does
// not use stay so too.
struct AlarmMethodSettings {
    bool enable = false;
    std::string ip;  // host without "http://", or for "SMS by HTTP" a URL with a scheme
    int port = 0;
    bool authenticate = false;
    std::string username;
    std::string password;
    int timeout = 0;
    int readTimeout = 0;
    int retry = 0;
    // "SMS by HTTP" ("Get" or "Post") and "Webhook" ("POST" or "PUT").
    std::string urlMethod;
    HttpProxySettings proxy;

    SmtpSettings smtp;
    SmppSettings smpp;
    HttpGatewayFields gateway;
    SnmpAgentSettings snmpAgent;
    WebhookSettings webhook;
};

}  // namespace trevalon
