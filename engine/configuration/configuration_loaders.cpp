#include "engine/configuration/configuration_loaders.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/configuration/rule_store.h"
#include "engine/rules/rule_matching.h"

namespace trevalon {
namespace {

constexpr std::string_view kHttpScheme = "HTTP://";

// Columns that only some methods load, beyond enable, ip, port and retry, which all load.
enum ColumnGroup : unsigned {
    kAuthentication = 1u << 0,  // authenticate, username, password
    kSmtp = 1u << 1,
    kSmpp = 1u << 2,
    kHttpGateway = 1u << 3,  // the form fields of the SMS gateway
    kSnmpAgent = 1u << 4,
    kTimeout = 1u << 5,
    kReadTimeout = 1u << 6,
    kWebhook = 1u << 7,      // the webhook_ columns
    kHttpRequest = 1u << 8,  // url_method and the proxy, for both HTTP methods
};

unsigned ColumnGroupsOf(AlarmMethodKind method) {
    switch (method) {
        case AlarmMethodKind::kEmail:
            return kAuthentication | kSmtp | kTimeout | kReadTimeout;
        case AlarmMethodKind::kSms:
            return kAuthentication | kSmpp | kTimeout;
        case AlarmMethodKind::kSmsByHttp:
            return kAuthentication | kHttpRequest | kHttpGateway | kTimeout | kReadTimeout;
        case AlarmMethodKind::kSysLog:
            return kTimeout;
        case AlarmMethodKind::kSnmp:
            return kSnmpAgent;
        case AlarmMethodKind::kSnpp:
            return kTimeout | kReadTimeout;
        case AlarmMethodKind::kWebhook:
            return kHttpRequest | kWebhook | kTimeout | kReadTimeout;
    }
    return 0;
}

std::optional<AlarmMethodKind> MethodOfType(std::string_view type) {
    for (const AlarmMethodKind method : kAlarmMethodKinds) {
        if (AlarmMethodType(method) == type) {
            return method;
        }
    }
    return std::nullopt;
}

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool StartsWithHttpScheme(std::string_view text) {
    return text.size() >= kHttpScheme.size() &&
           std::equal(kHttpScheme.begin(), kHttpScheme.end(), text.begin(),
                      [](char scheme, char c) { return scheme == Upper(c); });
}

// Reads one table row field by field; INTEGER columns always fit an int.
class Row {
  public:
    Row(const QueryResult& result, std::size_t row) : result_(result), row_(row) {}
    std::string Text(std::string_view column) const { return result_.Text(row_, column); }
    int Integer(std::string_view column) const {
        return static_cast<int>(result_.Integer(row_, column));
    }
    bool Flag(std::string_view column) const { return result_.Integer(row_, column) != 0; }

  private:
    const QueryResult& result_;
    std::size_t row_;
};

AlarmMethodSettings ReadMethod(const Row& row, AlarmMethodKind method) {
    const unsigned groups = ColumnGroupsOf(method);
    AlarmMethodSettings settings;
    settings.enable = row.Flag("enable");
    settings.ip = method == AlarmMethodKind::kSmsByHttp ? UrlWithScheme(row.Text("ip"))
                                                        : HostWithoutScheme(row.Text("ip"));
    if (method == AlarmMethodKind::kWebhook) {
        // "http://" or "https://" as typed: the scheme decides between TLS and none.
        settings.ip = row.Text("ip");
    }
    settings.port = row.Integer("port");
    if (groups & kAuthentication) {
        settings.authenticate = row.Flag("authenticate");
        settings.username = row.Text("username");
        settings.password = row.Text("password");
    }
    if (groups & kSmtp) {
        settings.smtpMailAgent = row.Text("smtp_mail_agent");
        settings.smtpFromAddress = row.Text("smtp_from_address");
    }
    if (groups & kSmpp) {
        settings.smsOa = row.Text("sms_oa");
        settings.smsVersion = row.Integer("sms_version");
        settings.smsSystemType = row.Text("sms_system_type");
        settings.smsTon = row.Integer("sms_ton");
        settings.smsNpi = row.Integer("sms_npi");
        settings.smsDestTon = row.Integer("sms_dest_ton");
        settings.smsDestNpi = row.Integer("sms_dest_npi");
        settings.smsOrigTon = row.Integer("sms_orig_ton");
        settings.smsOrigNpi = row.Integer("sms_orig_npi");
    }
    if (groups & kHttpRequest) {
        settings.urlMethod = row.Text("url_method");
        settings.proxyIp = row.Text("proxy_ip");
        settings.proxyPort = row.Integer("proxy_port");
        settings.proxyUsername = row.Text("proxy_username");
        settings.proxyPassword = row.Text("proxy_password");
    }
    if (groups & kHttpGateway) {
        settings.fieldMsisdn = row.Text("field_msisdn");
        settings.fieldMessage = row.Text("field_message");
    }
    if (groups & kSnmpAgent) {
        settings.snmpTrapPort = row.Integer("snmp_trap_port");
        settings.snmpLocalEngineId = row.Text("snmp_local_engine_id");
        settings.snmpLocalhost = row.Text("snmp_localhost");
    }
    if (groups & kWebhook) {
        settings.webhookHeaders = row.Text("webhook_headers");
        settings.webhookBody = row.Text("webhook_body");
        settings.webhookTlsVerify = row.Flag("webhook_tls_verify");
        settings.webhookCaFile = row.Text("webhook_ca_file");
    }
    if (groups & kTimeout) {
        settings.timeout = row.Integer("timeout");
    }
    if (groups & kReadTimeout) {
        settings.readTimeout = row.Integer("read_timeout");
    }
    settings.retry = row.Integer("retry");
    return settings;
}

struct AlarmMethodsContent {
    std::array<AlarmMethodSettings, kAlarmMethodCount> methods;
    std::vector<std::string> httpSmsExtraFields;
};

AlarmMethodsContent ReadAlarmMethods(DatabaseConnection& connection) {
    AlarmMethodsContent content;
    const QueryResult table = connection.OpenTable(kAlarmMethodTable);
    for (std::size_t i = 0; i < table.RowCount(); ++i) {
        const Row row(table, i);
        if (const auto method = MethodOfType(row.Text("type"))) {
            content.methods[static_cast<std::size_t>(*method)] = ReadMethod(row, *method);
        }
    }
    const AlarmMethodSettings& http =
        content.methods[static_cast<std::size_t>(AlarmMethodKind::kSmsByHttp)];
    if (http.enable && http.urlMethod == "Post") {
        const QueryResult fields = connection.Query(kSelectExtraFieldsStatement);
        for (std::size_t i = 0; i < fields.RowCount(); ++i) {
            content.httpSmsExtraFields.push_back(fields.Text(i, "field_name") + "=" +
                                                 fields.Text(i, "field_value"));
        }
    }
    return content;
}

bool ReadRulesExistFlag(DatabaseConnection& connection) {
    try {
        return connection.Query(kCountRulesStatement).Integer(0, "numOfRecord") != 0;
    } catch (const std::exception&) {
        return false;
    }
}

// A failure publishes no rules: a half-read set could match a message and stop the walk ahead
// of the rule that should have applied.
std::vector<Rule> ReadRules(DatabaseConnection& connection) {
    try {
        return RuleStore(connection).Rules();
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<ContactEntry> ReadRuleContacts(DatabaseConnection& connection) {
    std::vector<ContactEntry> contacts;
    try {
        const QueryResult links = connection.Query(kSelectRuleContactsStatement);
        contacts.resize(links.RowCount());
        const QueryResult persons = connection.OpenTable(kContactPersonTable);
        std::unordered_map<int, std::size_t> personRows;
        for (std::size_t i = 0; i < persons.RowCount(); ++i) {
            personRows.insert_or_assign(Row(persons, i).Integer("id"), i);
        }
        for (std::size_t i = 0; i < links.RowCount(); ++i) {
            const Row link(links, i);
            const auto person = personRows.find(link.Integer("contact_person_id"));
            if (person == personRows.end()) {
                continue;
            }
            const Row row(persons, person->second);
            ContactEntry entry;
            entry.ruleId = link.Integer("filtering_id");
            entry.name = row.Text("name");
            entry.email = row.Text("email");
            entry.sms = row.Text("sms");
            entry.pagerId = row.Text("pager_id");
            contacts[i] = std::move(entry);
        }
    } catch (const std::exception&) {
        // The entries read so far stay; the rest stay empty.
    }
    return contacts;
}

}  // namespace

std::string HostWithoutScheme(std::string_view ip) {
    std::string host(ip);
    for (std::size_t i = 0; i + kHttpScheme.size() <= host.size(); ++i) {
        if (StartsWithHttpScheme(std::string_view(host).substr(i))) {
            host.erase(i, kHttpScheme.size());
            break;
        }
    }
    return host;
}

std::string UrlWithScheme(std::string_view ip) {
    if (ip.empty() || StartsWithHttpScheme(ip)) {
        return std::string(ip);
    }
    return "http://" + std::string(ip);
}

void LoadAlarmMethods(DatabaseConnection& connection, ConfigurationCache& cache) {
    AlarmMethodsContent content = ReadAlarmMethods(connection);
    cache.Update([&content](ConfigurationSnapshot& next) {
        next.alarmMethods = std::move(content.methods);
        next.httpSmsExtraFields = std::move(content.httpSmsExtraFields);
    });
}

void LoadRulesExistFlag(DatabaseConnection& connection, ConfigurationCache& cache) {
    const bool rulesExist = ReadRulesExistFlag(connection);
    cache.Update([rulesExist](ConfigurationSnapshot& next) { next.rulesExist = rulesExist; });
}

void LoadRules(DatabaseConnection& connection, ConfigurationCache& cache) {
    auto rules = std::make_shared<const RuleMatcher>(ReadRules(connection));
    cache.Update([&](ConfigurationSnapshot& next) { next.rules = std::move(rules); });
}

void LoadRuleContacts(DatabaseConnection& connection, ConfigurationCache& cache) {
    std::vector<ContactEntry> contacts = ReadRuleContacts(connection);
    cache.Update([&contacts](ConfigurationSnapshot& next) { next.contacts = std::move(contacts); });
}

void LoadRulesAndContacts(DatabaseConnection& connection, ConfigurationCache& cache) {
    const bool rulesExist = ReadRulesExistFlag(connection);
    auto rules = std::make_shared<const RuleMatcher>(ReadRules(connection));
    std::vector<ContactEntry> contacts = ReadRuleContacts(connection);
    cache.Update([&](ConfigurationSnapshot& next) {
        next.rulesExist = rulesExist;
        next.rules = std::move(rules);
        next.contacts = std::move(contacts);
    });
}

}  // namespace trevalon
