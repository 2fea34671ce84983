#pragma once

// The alarm methods as the Alarming Options dialog reads and writes them (table alarm_method,
// one row per method type, and the HTTP SMS extra fields of table alarm_method_extra_fields).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/database/database_client.h"

namespace trevalon {

// A field of a method's row beyond its type and enable flag.
enum class MethodField {
    kIp,
    kPort,
    kAuthenticate,
    kUsername,
    kPassword,
    kProxyIp,
    kProxyPort,
    kProxyUsername,
    kProxyPassword,
    kFieldMsisdn,
    kFieldMessage,
    kUrlMethod,
    kSmtpMailAgent,
    kSmtpFromAddress,
    kSmsOa,
    kSmsVersion,
    kSmsSystemType,
    kSmsTon,
    kSmsNpi,
    kSmsDestTon,
    kSmsDestNpi,
    kSmsOrigTon,
    kSmsOrigNpi,
    kSmsReceiveReplies,
    kSnmpTrapPort,
    kSnmpLocalEngineId,
    kSnmpLocalhost,
    kTimeout,
    kReadTimeout,
    kWebhookHeaders,
    kWebhookBody,
    kWebhookTlsVerify,
    kWebhookCaFile,
    // Read for the deliveries only: the dialog neither shows nor writes it.
    kRetry,
};

// How an entered value is written: a text as it is; a number bare, anything that is no whole
// number as 0; a flag ("1" for set) as 1 or 0.
enum class EnteredAs { kText, kNumber, kFlag };

struct MethodEntry {
    MethodField field;
    EnteredAs as;
    std::string text;
};

// A method's row as stored: NULL reads as an empty text.
struct StoredMethod {
    bool enable = false;
    std::map<MethodField, std::string> fields;

    std::string Text(MethodField field) const;
    // 0 for an empty text or one that is no whole number.
    std::int64_t Number(MethodField field) const;
};

using ExtraField = std::pair<std::string, std::string>;  // name, value

// Every operation raises DatabaseError when the server fails it.
class AlarmMethodStore {
  public:
    explicit AlarmMethodStore(DatabaseConnection& connection) : connection_(connection) {}

    // The stored rows by type; a later row of one type wins.
    std::map<std::string, StoredMethod> Methods();
    // Updates the row of `type`, or inserts one when there is none: the enable flag, then
    // `entries` in their order (and port 0 when they give none).
    void SaveMethod(std::string_view type, bool enable, const std::vector<MethodEntry>& entries);
    // The HTTP SMS extra fields, in the server's order.
    std::vector<ExtraField> ExtraFields();
    // Replaces every extra field, in one transaction.
    void ReplaceExtraFields(const std::vector<ExtraField>& fields);

  private:
    DatabaseConnection& connection_;
};

}  // namespace trevalon
