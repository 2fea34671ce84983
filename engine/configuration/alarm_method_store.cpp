/*
 * Translates between the MethodField values the dialog works with and the columns of table
 * alarm_method, and reads and writes that table and alarm_method_extra_fields. kColumns is the
 * single mapping between the two. Methods reads every listed column of every row into a
 * StoredMethod. SaveMethod turns each MethodEntry into a column and a formatted value, then
 * chooses UPDATE or INSERT by a prior SELECT. StoredMethod then answers the loaders field by
 * field, as text or as a whole number, and ReplaceExtraFields deletes and reinserts the whole
 * extra-field list inside one StoreTransaction.
 */
#include "engine/configuration/alarm_method_store.h"

#include <algorithm>
#include <charconv>

#include "engine/configuration/configuration_statements.h"
#include "engine/database/store_transaction.h"

namespace trevalon {
namespace {

namespace sql = configuration_statements;

// Column names need not follow the field names: kSmsReceiveReplies is the column
// smpp_receive_replies. Both directions use this table, so a new MethodField needs an entry here
// to be read or written.
constexpr std::pair<MethodField, const char*> kColumns[] = {
    {MethodField::kIp, "ip"},
    {MethodField::kPort, "port"},
    {MethodField::kAuthenticate, "authenticate"},
    {MethodField::kUsername, "username"},
    {MethodField::kPassword, "password"},
    {MethodField::kProxyIp, "proxy_ip"},
    {MethodField::kProxyPort, "proxy_port"},
    {MethodField::kProxyUsername, "proxy_username"},
    {MethodField::kProxyPassword, "proxy_password"},
    {MethodField::kFieldMsisdn, "field_msisdn"},
    {MethodField::kFieldMessage, "field_message"},
    {MethodField::kUrlMethod, "url_method"},
    {MethodField::kSmtpMailAgent, "smtp_mail_agent"},
    {MethodField::kSmtpFromAddress, "smtp_from_address"},
    {MethodField::kSmsOa, "sms_oa"},
    {MethodField::kSmsVersion, "sms_version"},
    {MethodField::kSmsSystemType, "sms_system_type"},
    {MethodField::kSmsTon, "sms_ton"},
    {MethodField::kSmsNpi, "sms_npi"},
    {MethodField::kSmsDestTon, "sms_dest_ton"},
    {MethodField::kSmsDestNpi, "sms_dest_npi"},
    {MethodField::kSmsOrigTon, "sms_orig_ton"},
    {MethodField::kSmsOrigNpi, "sms_orig_npi"},
    {MethodField::kSmsReceiveReplies, "smpp_receive_replies"},
    {MethodField::kSnmpTrapPort, "snmp_trap_port"},
    {MethodField::kSnmpLocalEngineId, "snmp_local_engine_id"},
    {MethodField::kSnmpLocalhost, "snmp_localhost"},
    {MethodField::kTimeout, "timeout"},
    {MethodField::kReadTimeout, "read_timeout"},
    {MethodField::kWebhookHeaders, "webhook_headers"},
    {MethodField::kWebhookBody, "webhook_body"},
    {MethodField::kWebhookTlsVerify, "webhook_tls_verify"},
    {MethodField::kWebhookCaFile, "webhook_ca_file"},
    {MethodField::kRetry, "retry"},
};

// Linear search over kColumns; a field with no entry yields an empty column name.
const char* ColumnOf(MethodField field) {
    for (const auto& [known, column] : kColumns) {
        if (known == field) {
            return column;
        }
    }
    return "";
}

// A flag counts as set only when the text is exactly "1", so "true" or "01" write it unset. The
// final return is reached only for an EnteredAs outside its three values.
std::string StatementValue(const MethodEntry& entry) {
    switch (entry.as) {
        case EnteredAs::kText:
            return sql::TextValue(entry.text);
        case EnteredAs::kNumber:
            return sql::NumberValue(entry.text);
        case EnteredAs::kFlag:
            return sql::FlagValue(entry.text == "1");
    }
    return {};
}

}  // namespace

std::string StoredMethod::Text(MethodField field) const {
    const auto found = fields.find(field);
    return found == fields.end() ? std::string() : found->second;
}

// std::from_chars must consume the whole text in base 10. So "42" gives 42 and "-3" gives -3,
// while "42a", " 42", an empty text and a number beyond int64 all give 0.
std::int64_t StoredMethod::Number(MethodField field) const {
    const std::string text = Text(field);
    std::int64_t number = 0;
    const char* end = text.data() + text.size();
    if (const auto [stop, error] = std::from_chars(text.data(), end, number);
        error == std::errc() && stop == end) {
        return number;
    }
    return 0;
}

// Each row's type column is its key, so a second row of the same type replaces the first through
// the assignment below. Every kColumns field is set, so Text finds each of them.
std::map<std::string, StoredMethod> AlarmMethodStore::Methods() {
    const QueryResult rows = connection_.Query(sql::kSelectAlarmMethods);
    std::map<std::string, StoredMethod> methods;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        StoredMethod method;
        method.enable = rows.Integer(row, "enable") != 0;
        for (const auto& [field, column] : kColumns) {
            method.fields[field] = rows.Text(row, column);
        }
        methods[rows.Text(row, "type")] = std::move(method);
    }
    return methods;
}

void AlarmMethodStore::SaveMethod(std::string_view type, bool enable,
                                  const std::vector<MethodEntry>& entries) {
    std::vector<sql::MethodValue> values = {{"enable", sql::FlagValue(enable)}};
    for (const MethodEntry& entry : entries) {
        values.push_back({ColumnOf(entry.field), StatementValue(entry)});
    }
    // A separate SELECT decides between UPDATE and INSERT, so a type gets a row on its first save
    // only.
    const bool stored = connection_.Query(sql::SelectAlarmMethod(type)).RowCount() > 0;
    // The port column takes no default; a method whose URL names its port (Webhook) stores 0.
    const bool portGiven = std::any_of(entries.begin(), entries.end(), [](const MethodEntry& e) {
        return e.field == MethodField::kPort;
    });
    // Only an insert gets the port; an update without a port entry leaves the stored port as it
    // was.
    if (!stored && !portGiven) {
        values.push_back({"port", "0"});
    }
    connection_.Execute(stored ? sql::UpdateAlarmMethod(type, values)
                               : sql::InsertAlarmMethod(type, values));
}

std::vector<ExtraField> AlarmMethodStore::ExtraFields() {
    const QueryResult rows = connection_.Query(sql::kSelectExtraFields);
    std::vector<ExtraField> fields;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        fields.emplace_back(rows.Text(row, "field_name"), rows.Text(row, "field_value"));
    }
    return fields;
}

void AlarmMethodStore::ReplaceExtraFields(const std::vector<ExtraField>& fields) {
    // Commit is reached only after the delete and every insert have run; an exception from any
    // Execute leaves before it. An empty list leaves the table empty.
    StoreTransaction transaction(connection_);
    connection_.Execute(sql::kDeleteExtraFields);
    for (const auto& [name, value] : fields) {
        connection_.Execute(sql::InsertExtraField(name, value));
    }
    transaction.Commit();
}

}  // namespace trevalon
