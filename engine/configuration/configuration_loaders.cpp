/*
 * Reads the configuration tables into the parts of a ConfigurationSnapshot and publishes them
 * through ConfigurationCache::Update. Each Read function fetches one part; all except
 * ReadAlarmMethods catch std::exception and return an empty or partly filled result instead of
 * raising. Each Load function runs its reads first and only then makes a single Update call, so a
 * failed read never interrupts a publication. Alarm method rows become AlarmMethodSettings through
 * ReadMethod, which copies only the column groups ColumnGroupsOf assigns to each method kind. The
 * people of escalation steps, rotations and self alarms are resolved from the contact persons and
 * group memberships.
 */
#include "engine/configuration/configuration_loaders.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/configuration/alarm_method_store.h"
#include "engine/configuration/contact_store.h"
#include "engine/configuration/escalation_store.h"
#include "engine/configuration/maintenance_store.h"
#include "engine/configuration/rotation_store.h"
#include "engine/configuration/rule_store.h"
#include "engine/configuration/self_alarm_store.h"
#include "engine/rules/rule_matching.h"

namespace trevalon {
namespace {

// Written in capitals because StartsWithHttpScheme upper-cases each text character before
// comparing, which makes the match case-insensitive.
constexpr std::string_view kHttpScheme = "HTTP://";

// Columns that only some methods load, beyond enable, ip, port and retry, which all load.
enum ColumnGroup : unsigned {
    // Each group is one bit, so ColumnGroupsOf can combine several with | and ReadMethod can test
    // each with &.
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

// For example, kSms gives authentication, SMPP and timeout but no read timeout, and kSnmp gives
// the agent columns alone. A value outside the enum yields 0, leaving only enable, ip, port and
// retry read.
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

// The cast to unsigned char keeps std::toupper defined for bytes above 127, which a signed char
// holds as negative.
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
    // Holds a reference, so a Row must not outlive the QueryResult it reads.
    Row(const QueryResult& result, std::size_t row) : result_(result), row_(row) {}
    std::string Text(std::string_view column) const { return result_.Text(row_, column); }
    int Integer(std::string_view column) const {
        return static_cast<int>(result_.Integer(row_, column));
    }

  private:
    const QueryResult& result_;
    std::size_t row_;
};

AlarmMethodSettings ReadMethod(const StoredMethod& row, AlarmMethodKind method) {
    using F = MethodField;
    // Narrows StoredMethod::Number to int for the int settings; a text that is no whole number
    // reads as 0.
    const auto integer = [&row](MethodField field) { return static_cast<int>(row.Number(field)); };
    // Fields outside the method's groups keep their AlarmMethodSettings defaults.
    const unsigned groups = ColumnGroupsOf(method);
    AlarmMethodSettings settings;
    settings.enable = row.enable;
    settings.ip = method == AlarmMethodKind::kSmsByHttp ? UrlWithScheme(row.Text(F::kIp))
                                                        : HostWithoutScheme(row.Text(F::kIp));
    if (method == AlarmMethodKind::kWebhook) {
        // "http://" or "https://" as typed: the scheme decides between TLS and none.
        settings.ip = row.Text(F::kIp);
    }
    settings.port = integer(F::kPort);
    if (groups & kAuthentication) {
        // Any nonzero number, not only 1, counts as set.
        settings.authenticate = row.Number(F::kAuthenticate) != 0;
        settings.username = row.Text(F::kUsername);
        settings.password = row.Text(F::kPassword);
    }
    if (groups & kSmtp) {
        settings.smtp.mailAgent = row.Text(F::kSmtpMailAgent);
        settings.smtp.fromAddress = row.Text(F::kSmtpFromAddress);
    }
    if (groups & kSmpp) {
        settings.smpp.oa = row.Text(F::kSmsOa);
        settings.smpp.version = integer(F::kSmsVersion);
        settings.smpp.systemType = row.Text(F::kSmsSystemType);
        settings.smpp.ton = integer(F::kSmsTon);
        settings.smpp.npi = integer(F::kSmsNpi);
        settings.smpp.destTon = integer(F::kSmsDestTon);
        settings.smpp.destNpi = integer(F::kSmsDestNpi);
        settings.smpp.origTon = integer(F::kSmsOrigTon);
        settings.smpp.origNpi = integer(F::kSmsOrigNpi);
        settings.smpp.receiveReplies = row.Number(F::kSmsReceiveReplies) != 0;
    }
    if (groups & kHttpRequest) {
        settings.urlMethod = row.Text(F::kUrlMethod);
        settings.proxy.ip = row.Text(F::kProxyIp);
        settings.proxy.port = integer(F::kProxyPort);
        settings.proxy.username = row.Text(F::kProxyUsername);
        settings.proxy.password = row.Text(F::kProxyPassword);
    }
    if (groups & kHttpGateway) {
        settings.gateway.msisdn = row.Text(F::kFieldMsisdn);
        settings.gateway.message = row.Text(F::kFieldMessage);
    }
    if (groups & kSnmpAgent) {
        settings.snmpAgent.trapPort = integer(F::kSnmpTrapPort);
        settings.snmpAgent.localEngineId = row.Text(F::kSnmpLocalEngineId);
        settings.snmpAgent.localhost = row.Text(F::kSnmpLocalhost);
    }
    if (groups & kWebhook) {
        settings.webhook.headers = row.Text(F::kWebhookHeaders);
        settings.webhook.body = row.Text(F::kWebhookBody);
        settings.webhook.tlsVerify = row.Number(F::kWebhookTlsVerify) != 0;
        settings.webhook.caFile = row.Text(F::kWebhookCaFile);
    }
    if (groups & kTimeout) {
        settings.timeout = integer(F::kTimeout);
    }
    if (groups & kReadTimeout) {
        settings.readTimeout = integer(F::kReadTimeout);
    }
    // Retry is read for every method kind, outside the groups.
    settings.retry = integer(F::kRetry);
    return settings;
}

struct AlarmMethodsContent {
    std::array<AlarmMethodSettings, kAlarmMethodCount> methods;
    std::vector<std::string> httpSmsExtraFields;
};

// Nothing here catches, so a database error reaches the caller of LoadAlarmMethods before anything
// is published. A kind with no row keeps default settings, and a stored type matching no
// AlarmMethodType is never looked up.
AlarmMethodsContent ReadAlarmMethods(DatabaseConnection& connection) {
    AlarmMethodStore store(connection);
    AlarmMethodsContent content;
    const std::map<std::string, StoredMethod> stored = store.Methods();
    for (const AlarmMethodKind method : kAlarmMethodKinds) {
        if (const auto row = stored.find(std::string(AlarmMethodType(method)));
            row != stored.end()) {
            content.methods[static_cast<std::size_t>(method)] = ReadMethod(row->second, method);
        }
    }
    const AlarmMethodSettings& http =
        content.methods[static_cast<std::size_t>(AlarmMethodKind::kSmsByHttp)];
    // The comparison is exact, so "POST" or "post" loads no extra fields. A field named "user"
    // with value "abc" becomes "user=abc".
    if (http.enable && http.urlMethod == "Post") {
        for (const auto& [name, value] : store.ExtraFields()) {
            content.httpSmsExtraFields.push_back(name + "=" + value);
        }
    }
    return content;
}

bool ReadRulesExistFlag(DatabaseConnection& connection) {
    try {
        // A count of 0 and a failed query both give false.
        return connection.Query(kCountRulesStatement).Integer(0, "numOfRecord") != 0;
    } catch (const std::exception&) {
        return false;
    }
}

// A failure publishes no rules: a half-read set could match a message and stop the walk ahead
// of the rule that should have applied.
std::vector<Rule> ReadRules(DatabaseConnection& connection) {
    try {
        // The store's result is taken whole or not at all: an exception discards every rule.
        return RuleStore(connection).Rules();
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<ContactEntry> ReadRuleContacts(DatabaseConnection& connection) {
    std::vector<ContactEntry> contacts;
    try {
        const QueryResult links = connection.Query(kSelectRuleContactsStatement);
        // One slot per link, sized before the persons are read, keeps each entry at its link's
        // index. A slot left unfilled keeps ruleId 0.
        contacts.resize(links.RowCount());
        const std::vector<StoredPerson> persons = ContactStore(connection).Persons();
        std::unordered_map<std::int64_t, const PersonRecord*> personsById;
        for (const StoredPerson& person : persons) {
            // The pointers into persons stay valid while the links are walked, since persons lives
            // to the end of the try block. A repeated person id keeps its last record.
            personsById.insert_or_assign(person.id, &person.record);
        }
        for (std::size_t i = 0; i < links.RowCount(); ++i) {
            const Row link(links, i);
            const auto person = personsById.find(link.Integer("contact_person_id"));
            if (person == personsById.end()) {
                continue;
            }
            ContactEntry entry;
            entry.ruleId = link.Integer("filtering_id");
            entry.name = person->second->name;
            entry.email = person->second->email;
            entry.sms = person->second->sms;
            entry.pagerId = person->second->pagerId;
            contacts[i] = std::move(entry);
        }
    } catch (const std::exception&) {
        // The entries read so far stay; the rest stay empty.
    }
    return contacts;
}

using PeopleById = std::map<std::int64_t, AlarmRecipient>;
// Person by group.
using GroupMembers = std::multimap<std::int64_t, std::int64_t>;

PeopleById PeopleOf(ContactStore& contacts) {
    PeopleById people;
    for (const StoredPerson& person : contacts.Persons()) {
        // A repeated person id keeps its last record.
        people[person.id] = {person.record.name, person.record.email, person.record.sms,
                             person.record.pagerId, person.record.offDuty};
    }
    return people;
}

GroupMembers MembersOf(ContactStore& contacts) {
    GroupMembers members;
    for (const auto& [person, group] : contacts.Memberships()) {
        // Keyed by group so that PeopleNamed can find a group's members with equal_range.
        members.emplace(group, person);
    }
    return members;
}

// The persons the contacts and the groups' members are, each once, the contacts first.
std::vector<AlarmRecipient> PeopleNamed(const std::vector<int>& contacts,
                                        const std::vector<int>& groups, const PeopleById& people,
                                        const GroupMembers& members) {
    // Example: contacts {3, 5}, group 1 with members 5 and 7, and no person 7 in people. Then
    // named is 3, 5, 5, 7 and the result holds persons 3 and 5 in that order, since taken drops
    // the second 5 and the lookup drops 7.
    std::vector<std::int64_t> named(contacts.begin(), contacts.end());
    for (const int group : groups) {
        const auto [first, last] = members.equal_range(group);
        for (auto member = first; member != last; ++member) {
            named.push_back(member->second);
        }
    }
    std::vector<AlarmRecipient> found;
    std::set<std::int64_t> taken;
    for (const std::int64_t id : named) {
        const auto person = people.find(id);
        if (person != people.end() && taken.insert(id).second) {
            found.push_back(person->second);
        }
    }
    return found;
}

struct EscalationParts {
    std::vector<EscalationPolicy> policies;
    std::vector<Rotation> rotations;
};

// An error ends the loading silently: no policy pages, and their rules page their contacts.
EscalationParts ReadEscalations(DatabaseConnection& connection) {
    try {
        // Policies and rotations are read before anything else; when both are empty no contact
        // table is read.
        EscalationParts parts{EscalationStore(connection).Policies(),
                              RotationStore(connection).Rotations()};
        if (parts.policies.empty() && parts.rotations.empty()) {
            return parts;
        }
        ContactStore contacts(connection);
        const PeopleById people = PeopleOf(contacts);
        for (Rotation& rotation : parts.rotations) {
            // A rotation's members come first, then its override persons. An id with no person, or
            // one that PersonOf already finds in the rotation, is skipped.
            std::vector<int> named = rotation.members;
            for (const RotationOverride& override : rotation.overrides) {
                named.push_back(override.person);
            }
            for (const int id : named) {
                const auto person = people.find(id);
                if (person != people.end() && PersonOf(rotation, id) == nullptr) {
                    rotation.people.emplace_back(id, person->second);
                }
            }
        }
        std::vector<EscalationPolicy>& policies = parts.policies;
        const GroupMembers members = MembersOf(contacts);
        for (EscalationPolicy& policy : policies) {
            for (EscalationStep& step : policy.steps) {
                step.people = PeopleNamed(step.contacts, step.groups, people, members);
            }
        }
        return parts;
    } catch (const std::exception&) {
        // An exception at any point discards policies and rotations together, including those read
        // before it.
        return {};
    }
}

// An error ends the loading silently: "Trevalon itself" pages nobody.
SelfAlarms ReadSelfAlarms(DatabaseConnection& connection) {
    try {
        SelfAlarms alarms = SelfAlarmStore(connection).Read();
        // The contact tables are read only when the conditions name someone; otherwise people
        // stays as SelfAlarmStore::Read returned it.
        if (!alarms.contacts.empty() || !alarms.groups.empty()) {
            ContactStore contacts(connection);
            alarms.people = PeopleNamed(alarms.contacts, alarms.groups, PeopleOf(contacts),
                                        MembersOf(contacts));
        }
        return alarms;
    } catch (const std::exception&) {
        return {};
    }
}

// An error ends the loading silently: no window holds back a page.
std::vector<MaintenanceWindow> ReadMaintenanceWindows(DatabaseConnection& connection) {
    try {
        // An exception discards every window read.
        return MaintenanceStore(connection).Windows();
    } catch (const std::exception&) {
        return {};
    }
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
    // Only alarmMethods and httpSmsExtraFields change; every other part of the snapshot is kept
    // from the current content.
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
    // A failed read gives an empty vector, so the published matcher is built from no rules.
    auto rules = std::make_shared<const RuleMatcher>(ReadRules(connection));
    cache.Update([&](ConfigurationSnapshot& next) { next.rules = std::move(rules); });
}

void LoadRuleContacts(DatabaseConnection& connection, ConfigurationCache& cache) {
    // Contacts, escalations and self alarms are read before the single Update; rules, rulesExist
    // and maintenance stay as published.
    std::vector<ContactEntry> contacts = ReadRuleContacts(connection);
    EscalationParts escalations = ReadEscalations(connection);
    SelfAlarms self = ReadSelfAlarms(connection);
    cache.Update([&](ConfigurationSnapshot& next) {
        next.contacts = std::move(contacts);
        next.selfAlarms = std::move(self);
        next.escalations = std::move(escalations.policies);
        next.rotations = std::move(escalations.rotations);
    });
}

void LoadRulesAndContacts(DatabaseConnection& connection, ConfigurationCache& cache) {
    // All six reads finish before the one Update, and each read catches std::exception itself, so
    // a failing table yields an empty part rather than stopping the publication. Alarm methods are
    // not part of this load.
    const bool rulesExist = ReadRulesExistFlag(connection);
    auto rules = std::make_shared<const RuleMatcher>(ReadRules(connection));
    std::vector<ContactEntry> contacts = ReadRuleContacts(connection);
    EscalationParts escalations = ReadEscalations(connection);
    auto maintenance =
        std::make_shared<const MaintenanceSchedule>(ReadMaintenanceWindows(connection));
    SelfAlarms self = ReadSelfAlarms(connection);
    cache.Update([&](ConfigurationSnapshot& next) {
        next.selfAlarms = std::move(self);
        next.rulesExist = rulesExist;
        next.rules = std::move(rules);
        next.contacts = std::move(contacts);
        next.escalations = std::move(escalations.policies);
        next.rotations = std::move(escalations.rotations);
        next.maintenance = std::move(maintenance);
    });
}

}  // namespace trevalon
