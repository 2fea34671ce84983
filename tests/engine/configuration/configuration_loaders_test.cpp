/*
 * Tests the loaders that read alarm methods, rules, rule contacts and the rules-exist flag from a
 * scratch database into a ConfigurationCache, plus the address helpers and the fixed statement
 * texts they use. Each fixture test writes rows with raw insert statements built by InsertMethod
 * or InsertRule, runs one or more Load functions with the connection and the cache, then reads the
 * snapshot the cache hands out. The loads must come after the rows they are meant to see, and
 * Snapshot after the load, since a snapshot taken earlier is a separate shared object that a later
 * load does not change.
 */
#include "engine/configuration/configuration_loaders.h"
#include "engine/configuration/configuration_statements.h"
#include "engine/configuration/rule_flag_columns.h"
#include "engine/rules/rule_matching.h"

#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/database/storage_scratch_database.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using testing::SchemaScratchDatabase;
using testing::TempInstallation;

TEST(AlarmMethodAddress, HostLosesTheFirstSchemeInAnyLetterCase) {
    EXPECT_EQ(HostWithoutScheme("Http://mail.example.org"), "mail.example.org");
    EXPECT_EQ(HostWithoutScheme("relay-hTTP://x"), "relay-x");
    EXPECT_EQ(HostWithoutScheme("http://http://x"), "http://x");
    EXPECT_EQ(HostWithoutScheme("HTTP:/x"), "HTTP:/x");
    EXPECT_EQ(HostWithoutScheme(""), "");
}

TEST(AlarmMethodAddress, UrlGetsASchemeUnlessItHasOne) {
    EXPECT_EQ(UrlWithScheme("gw.example.org/send?to=$MSISDN"),
              "http://gw.example.org/send?to=$MSISDN");
    EXPECT_EQ(UrlWithScheme("HtTp://gw"), "HtTp://gw");
    EXPECT_EQ(UrlWithScheme("http:/gw"), "http://http:/gw");
    EXPECT_EQ(UrlWithScheme(""), "");
}

// One rule row; every facility and severity flag not named in `flags` is "n".
struct RuleRow {
    // Raw SQL rather than a value, so a test can pass NULL unquoted to store a null address.
    std::string ip = "\"*\"";  // as written into the statement
    // Keyed by column name; each value goes through SqlQuoted before it reaches the statement.
    std::map<std::string, std::string> flags;
    // Appended to the statement as written, so these must already be comma-separated SQL literals
    // matching the columns in order.
    std::string extraColumns;
    std::string extraValues;
};

class ConfigurationLoaders : public ::testing::Test {
  protected:
    void Execute(const std::string& statement) { database_.Execute(statement); }

    void InsertMethod(const std::string& columns, const std::string& values) {
        Execute("insert into alarm_method (" + columns + ") values (" + values + ")");
    }

    // Names every facility column, then every severity column, each in wire order, so every flag
    // is written explicitly and none depends on the table's defaults.
    void InsertRule(const RuleRow& row) {
        std::string columns = "ip";
        std::string values = row.ip;
        // A column missing from the map gets "n"; the value is quoted, so the map holds plain flag
        // letters.
        auto add = [&](const std::string& column) {
            const auto flag = row.flags.find(column);
            columns += "," + column;
            values += "," + SqlQuoted(flag == row.flags.end() ? "n" : flag->second);
        };
        for (const SyslogFacility facility : kFacilitiesInWireOrder) {
            add(FacilityRuleColumn(facility));
        }
        for (const SyslogSeverity severity : kSeveritiesInWireOrder) {
            add(SeverityRuleColumn(severity));
        }
        // Skipped when empty, since appending a bare comma would break the statement.
        if (!row.extraColumns.empty()) {
            columns += "," + row.extraColumns;
            values += "," + row.extraValues;
        }
        Execute("insert into filtering (" + columns + ") values (" + values + ")");
    }

    // Hands back the shared snapshot itself, so tests can compare pointers to see whether a load
    // replaced it.
    std::shared_ptr<const ConfigurationSnapshot> Snapshot() const { return cache_.Snapshot(); }

    TempInstallation installation_;
    // Declared after installation_ because it is built from it, and members are constructed in
    // declaration order.
    SchemaScratchDatabase database_{installation_, "trevalon_test_cache"};
    ConfigurationCache cache_;
};

TEST_F(ConfigurationLoaders, EachMethodLoadsItsOwnColumnsWithItsAddressNormalised) {
    // Every column of a method row at once, so one shared tail of values shows which fields each
    // kind keeps and which it leaves at zero or empty.
    const std::string all =
        "type,enable,ip,port,authenticate,username,password,proxy_ip,proxy_port,proxy_username,"
        "proxy_password,field_msisdn,field_message,url_method,smtp_mail_agent,smtp_from_address,"
        "sms_oa,sms_version,sms_system_type,sms_ton,sms_npi,sms_dest_ton,sms_dest_npi,"
        "sms_orig_ton,sms_orig_npi,snmp_trap_port,snmp_local_engine_id,snmp_localhost,timeout,"
        "read_timeout,retry";
    // Values for the columns after type, enable, ip and port: authenticate 1, username "u",
    // password "p", proxy "proxy":8080, url_method "Get", time-outs 1000 and 2000, retry 3.
    const std::string common =
        "1,\"u\",\"p\",\"proxy\",8080,\"pu\",\"pp\",\"to\",\"msg\",\"Get\",\"agent\","
        "\"from@example.org\",\"oa\",52,\"st\",2,3,4,5,6,7,162,\"engine\",\"local\",1000,2000,3";
    // The email and SysLog addresses carry a scheme that the load strips, while the SMS by HTTP
    // address gets one added.
    InsertMethod(all, "\"Email\",1,\"Http://mail.example.org\",25," + common);
    InsertMethod(all, "\"SMS\",1,\"smpp.example.org\",2775," + common);
    InsertMethod(all, "\"SMS by HTTP\",1,\"gw.example.org/send\",80," + common);
    InsertMethod(all, "\"SysLog\",1,\"HTTP://10.0.0.9\",514," + common);
    InsertMethod(all, "\"SNMP\",0,\"trap.example.org\",162," + common);
    LoadAlarmMethods(database_.Connection(), cache_);
    const auto snapshot = Snapshot();

    const AlarmMethodSettings& email = snapshot->Method(AlarmMethodKind::kEmail);
    EXPECT_TRUE(email.enable);
    EXPECT_EQ(email.ip, "mail.example.org");
    EXPECT_EQ(email.port, 25);
    EXPECT_TRUE(email.authenticate);
    EXPECT_EQ(email.username, "u");
    EXPECT_EQ(email.smtp.mailAgent, "agent");
    EXPECT_EQ(email.smtp.fromAddress, "from@example.org");
    EXPECT_EQ(email.timeout, 1000);
    EXPECT_EQ(email.readTimeout, 2000);
    EXPECT_EQ(email.retry, 3);
    // The row held SMPP and proxy values too, but an email method does not take them.
    EXPECT_EQ(email.smpp.oa, "");
    EXPECT_EQ(email.proxy.port, 0);

    const AlarmMethodSettings& smpp = snapshot->Method(AlarmMethodKind::kSms);
    EXPECT_EQ(smpp.ip, "smpp.example.org");
    EXPECT_EQ(smpp.password, "p");
    EXPECT_EQ(smpp.smpp.oa, "oa");
    EXPECT_EQ(smpp.smpp.version, 52);
    EXPECT_EQ(smpp.smpp.systemType, "st");
    EXPECT_EQ(smpp.smpp.ton, 2);
    EXPECT_EQ(smpp.smpp.npi, 3);
    EXPECT_EQ(smpp.smpp.destTon, 4);
    EXPECT_EQ(smpp.smpp.destNpi, 5);
    EXPECT_EQ(smpp.smpp.origTon, 6);
    EXPECT_EQ(smpp.smpp.origNpi, 7);
    EXPECT_EQ(smpp.timeout, 1000);
    // The SMPP method takes timeout but not read_timeout, which stays 0.
    EXPECT_EQ(smpp.readTimeout, 0);
    EXPECT_EQ(smpp.smtp.mailAgent, "");

    const AlarmMethodSettings& http = snapshot->Method(AlarmMethodKind::kSmsByHttp);
    EXPECT_EQ(http.ip, "http://gw.example.org/send");
    EXPECT_EQ(http.urlMethod, "Get");
    EXPECT_EQ(http.proxy.ip, "proxy");
    EXPECT_EQ(http.proxy.port, 8080);
    EXPECT_EQ(http.proxy.username, "pu");
    EXPECT_EQ(http.proxy.password, "pp");
    EXPECT_EQ(http.gateway.msisdn, "to");
    EXPECT_EQ(http.gateway.message, "msg");
    EXPECT_EQ(http.readTimeout, 2000);
    EXPECT_EQ(http.smpp.version, 0);

    const AlarmMethodSettings& forward = snapshot->Method(AlarmMethodKind::kSysLog);
    EXPECT_EQ(forward.ip, "10.0.0.9");
    EXPECT_EQ(forward.port, 514);
    EXPECT_FALSE(forward.authenticate);
    EXPECT_EQ(forward.username, "");
    EXPECT_EQ(forward.timeout, 1000);
    EXPECT_EQ(forward.readTimeout, 0);
    EXPECT_EQ(forward.retry, 3);

    const AlarmMethodSettings& snmp = snapshot->Method(AlarmMethodKind::kSnmp);
    EXPECT_FALSE(snmp.enable);
    EXPECT_EQ(snmp.snmpAgent.trapPort, 162);
    EXPECT_EQ(snmp.snmpAgent.localEngineId, "engine");
    EXPECT_EQ(snmp.snmpAgent.localhost, "local");
    // The SNMP method leaves timeout at 0 yet still takes retry.
    EXPECT_EQ(snmp.timeout, 0);
    EXPECT_EQ(snmp.retry, 3);

    // No row of type "SNPP": the method stays disabled and empty.
    const AlarmMethodSettings& snpp = snapshot->Method(AlarmMethodKind::kSnpp);
    EXPECT_FALSE(snpp.enable);
    EXPECT_EQ(snpp.ip, "");
    EXPECT_EQ(snpp.port, 0);
    // Empty because the only HTTP method here uses "Get", not "Post".
    EXPECT_TRUE(snapshot->httpSmsExtraFields.empty());
}

// The webhook keeps its URL as typed and loads its own columns with the proxy and time-outs;
// a rule's webhook flag is read like the others, "n" when the insert names none.
TEST_F(ConfigurationLoaders, WebhookLoadsItsColumnsAndRulesTheirFlag) {
    // Holds a JSON-like template, a backslash, a single quote and a non-ASCII UTF-8 character, to
    // show the body survives quoting unchanged.
    const std::string hostile = "{\"text\":\"{{text}}\"} \\ ' \xC3\xA9";
    InsertMethod(
        "type,enable,ip,port,url_method,proxy_ip,proxy_port,proxy_username,proxy_password,"
        "timeout,read_timeout,username,field_msisdn,webhook_headers,webhook_body,"
        "webhook_tls_verify,webhook_ca_file",
        "\"Webhook\",1,\"https://hooks.example.org/T1\",0,\"PUT\",\"proxy\",3128,\"pu\",\"pp\","
        "1000,2000,\"u\",\"to\",\"Authorization: Bearer s3cret\\nX-A: b\"," +
            SqlQuoted(hostile) + ",0,\"/etc/ca.pem\"");
    // Only the first rule names alarm_webhook; the second leaves the column to the table.
    InsertRule({"\"*\"", {}, "alarm_webhook", "\"y\""});
    InsertRule({"\"*\"", {}, "", ""});
    LoadAlarmMethods(database_.Connection(), cache_);
    LoadRules(database_.Connection(), cache_);
    const auto snapshot = Snapshot();
    const AlarmMethodSettings& webhook = snapshot->Method(AlarmMethodKind::kWebhook);
    EXPECT_TRUE(webhook.enable);
    EXPECT_EQ(webhook.ip, "https://hooks.example.org/T1");
    EXPECT_EQ(webhook.urlMethod, "PUT");
    EXPECT_EQ(webhook.proxy.ip, "proxy");
    EXPECT_EQ(webhook.proxy.port, 3128);
    EXPECT_EQ(webhook.proxy.username, "pu");
    EXPECT_EQ(webhook.proxy.password, "pp");
    EXPECT_EQ(webhook.timeout, 1000);
    EXPECT_EQ(webhook.readTimeout, 2000);
    EXPECT_EQ(webhook.webhook.headers, "Authorization: Bearer s3cret\nX-A: b");
    EXPECT_EQ(webhook.webhook.body, hostile);
    EXPECT_FALSE(webhook.webhook.tlsVerify);
    EXPECT_EQ(webhook.webhook.caFile, "/etc/ca.pem");
    // The row holds username and field_msisdn, but the webhook does not load them.
    EXPECT_EQ(webhook.username, "");
    EXPECT_EQ(webhook.gateway.msisdn, "");
    const std::vector<Rule>& rules = snapshot->rules->Rules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_TRUE(rules[0].methods.Has(AlarmMethodKind::kWebhook));
    EXPECT_FALSE(rules[1].methods.Has(AlarmMethodKind::kWebhook));
}

// Type matching is exact: "email" in lower case and the unknown "Pager" are skipped, and of the
// two "Email" rows the later, disabled one is the one kept.
TEST_F(ConfigurationLoaders, LaterRowOfATypeWinsAndOtherTypesAreSkipped) {
    InsertMethod("type,enable,ip,port", "\"Email\",1,\"first.example.org\",25");
    InsertMethod("type,enable,ip,port", "\"email\",1,\"lower.example.org\",26");
    InsertMethod("type,enable,ip,port", "\"Pager\",1,\"pager.example.org\",444");
    InsertMethod("type,enable,ip,port", "\"Email\",0,\"second.example.org\",587");
    LoadAlarmMethods(database_.Connection(), cache_);
    const AlarmMethodSettings& email = Snapshot()->Method(AlarmMethodKind::kEmail);
    EXPECT_FALSE(email.enable);
    EXPECT_EQ(email.ip, "second.example.org");
    EXPECT_EQ(email.port, 587);

    // A reload starts from nothing: a method whose row is gone is disabled again.
    Execute("delete from alarm_method");
    // With no rows left the email method reads back empty, not as it was.
    LoadAlarmMethods(database_.Connection(), cache_);
    EXPECT_EQ(Snapshot()->Method(AlarmMethodKind::kEmail).ip, "");
    EXPECT_EQ(Snapshot()->Method(AlarmMethodKind::kEmail).port, 0);
}

TEST_F(ConfigurationLoaders, ExtraFieldsOnlyForAnEnabledPostMethod) {
    Execute(
        "insert into alarm_method_extra_fields (field_name,field_value) values "
        "(\"user\",\"trevalon\"),(\"key\",NULL),(\"a=b\",\"c&d \\\"e\\\"\")");
    // "post" in lower case does not count as a post method, so no extra fields are loaded.
    InsertMethod("type,enable,ip,port,url_method", "\"SMS by HTTP\",1,\"gw\",80,\"post\"");
    LoadAlarmMethods(database_.Connection(), cache_);
    EXPECT_TRUE(Snapshot()->httpSmsExtraFields.empty());

    Execute("update alarm_method set url_method=\"Post\"");
    LoadAlarmMethods(database_.Connection(), cache_);
    // Each field becomes name=value in row order: a NULL value gives "key=", and an '=' in the
    // name is kept, as in "a=b=c&d \"e\"".
    EXPECT_EQ(Snapshot()->httpSmsExtraFields,
              (std::vector<std::string>{"user=trevalon", "key=", "a=b=c&d \"e\""}));

    // A disabled post method loads no extra fields either.
    Execute("update alarm_method set enable=0");
    LoadAlarmMethods(database_.Connection(), cache_);
    EXPECT_TRUE(Snapshot()->httpSmsExtraFields.empty());
}

TEST_F(ConfigurationLoaders, NullColumnsReadAsEmptyTextsAndZero) {
    InsertMethod("type,enable,ip,port,username,password,proxy_port,url_method",
                 "\"SMS by HTTP\",1,\"\",80,NULL,NULL,NULL,NULL");
    LoadAlarmMethods(database_.Connection(), cache_);
    const AlarmMethodSettings& http = Snapshot()->Method(AlarmMethodKind::kSmsByHttp);
    EXPECT_EQ(http.ip, "");  // an empty URL gets no scheme
    EXPECT_EQ(http.username, "");
    EXPECT_EQ(http.proxy.port, 0);
    EXPECT_EQ(http.urlMethod, "");
    // read_timeout was left out of the insert, so this is the table default, not a NULL turned to
    // zero.
    EXPECT_EQ(http.readTimeout, 5000);  // the column's default
}

TEST_F(ConfigurationLoaders, AlarmMethodErrorIsRaisedAndTheCacheKeepsItsMethods) {
    InsertMethod("type,enable,ip,port", "\"SNPP\",1,\"pager\",444");
    LoadAlarmMethods(database_.Connection(), cache_);
    const auto before = Snapshot();
    Execute("drop table alarm_method");
    // Unlike the rule loaders, this load lets the DatabaseError through, and the cache keeps the
    // snapshot it had.
    EXPECT_THROW(LoadAlarmMethods(database_.Connection(), cache_), DatabaseError);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(Snapshot()->Method(AlarmMethodKind::kSnpp).enable);
}

// A flag is set only by exactly "y": "Y" and NULL set nothing.
TEST_F(ConfigurationLoaders, RulesKeepServerOrderAndTheirTextsAsRead) {
    // A source that would end the statement and run another if it reached the server unescaped.
    const std::string hostile = "\"; DROP TABLE filtering; -- \\\\ ' \xC3\xA9\t";
    // "Y" in upper case sets neither flag, so the first rule ends with only the Kernel facility.
    InsertRule({"\"*\"", {{"facility_sfKernel", "y"}, {"severity_slEmergency", "Y"}}, "", ""});
    InsertRule({SqlQuoted(hostile),
                {{"facility_sfUUCP", "y"}, {"severity_slDebug", "y"}},
                "alarm_email,alarm_snmp,alarm_snmp_version,alarm_snmp_trap_oid,"
                "alarm_snmp_trap_community,alarm_snmp_trap_enterprise,alarm_snmp_trap_username,"
                "alarm_snmp_trap_password,alarm_repeat_seconds,silence_minutes,threshold_count,"
                "threshold_seconds",
                "\"y\",\"Y\",3,\"1.3.6.1.4.1.9\",\"public\",\"1.3.6.1.4.1\",\"admin\",\"" +
                    SqlEscaped(hostile) + "\",600,10,5,60"});
    // A NULL source and a NULL trap OID both read back as empty texts.
    InsertRule({"NULL", {}, "alarm_snmp_trap_oid", "NULL"});
    // The exist flag has its own loader and is not set by LoadRules.
    LoadRulesExistFlag(database_.Connection(), cache_);
    LoadRules(database_.Connection(), cache_);
    const auto snapshot = Snapshot();
    EXPECT_TRUE(snapshot->rulesExist);
    const std::vector<Rule>& rules = snapshot->rules->Rules();
    ASSERT_EQ(rules.size(), 3u);

    const Rule& first = rules[0];
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.source, "*");
    EXPECT_EQ(first.facilities, FacilitySet(1));  // wire code 0 is Kernel
    EXPECT_TRUE(first.severities.none());
    EXPECT_FALSE(first.methods.Any());
    // A row that names no trap version reads back version 1.
    EXPECT_EQ(first.trap.version, 1);
    EXPECT_EQ(first.repeatSeconds, 0);
    EXPECT_EQ(first.silenceMinutes + first.thresholdCount + first.thresholdSeconds, 0);

    const Rule& second = rules[1];
    EXPECT_EQ(second.id, 2);
    EXPECT_EQ(second.source, hostile);
    EXPECT_EQ(second.facilities, FacilitySet(1 << 8));  // wire code 8 is UUCP
    EXPECT_EQ(second.severities, SeveritySet(1 << 7));  // wire code 7 is Debug
    EXPECT_TRUE(second.Accepts(sfUUCP, slDebug));
    EXPECT_FALSE(second.Accepts(sfClockDaemonOne, slDebug));
    // alarm_snmp was "Y", so email is the only method set.
    EXPECT_EQ(second.methods, AlarmMethodSet{AlarmMethodKind::kEmail});
    EXPECT_EQ(second.trap,
              (SnmpTrapSettings{3, "1.3.6.1.4.1.9", "public", "1.3.6.1.4.1", "admin", hostile}));
    EXPECT_EQ(second.repeatSeconds, 600);
    EXPECT_EQ(std::to_string(second.silenceMinutes) + "," + std::to_string(second.thresholdCount) +
                  "," + std::to_string(second.thresholdSeconds),
              "10,5,60");

    const Rule& third = rules[2];
    EXPECT_EQ(third.source, "");
    EXPECT_EQ(third.trap.oid, "");
    // Still three rows: the hostile source was stored as text, not run.
    EXPECT_EQ(database_.Count("filtering"), 3);
}

// Rules are inserted with rule_order 3, 2, 1 and must come back in that order, not the order of
// insertion.
TEST_F(ConfigurationLoaders, RulesAreWalkedByTheirOrderWithTheirPatternsCompiled) {
    const std::map<std::string, std::string> every = {{"facility_sfKernel", "y"},
                                                      {"severity_slError", "y"}};
    const std::string columns =
        "name,message_pattern,message_pattern_regex,message_pattern_case,unless_pattern,action,"
        "rule_order";
    // Columns after name and pattern: message_pattern_regex, message_pattern_case, unless_pattern,
    // action and rule_order; an empty pattern matches any message.
    InsertRule({"\"*\"", every, columns, "\"last\",\"\",\"n\",\"n\",\"\",\"Alarm\",3"});
    InsertRule({"\"10.0.0.0/8\"", every, columns,
                "\"links\",\"LINK-[0-9]-UPDOWN\",\"y\",\"y\",\"Gi0/1\",\"Alarm\",2"});
    InsertRule(
        {"\"10.0.0.0/8\"", every, columns, "\"quiet\",\"Gi0/9\",\"n\",\"n\",\"\",\"Ignore\",1"});
    LoadRulesAndContacts(database_.Connection(), cache_);
    const auto snapshot = Snapshot();
    const std::vector<Rule>& rules = snapshot->rules->Rules();
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].name + "," + rules[1].name + "," + rules[2].name, "quiet,links,last");
    const Rule& links = rules[1];
    // The case flag "y" becomes the third TextPattern field, and the lower-case message below
    // shows the match is then case-sensitive.
    EXPECT_EQ(links.messagePattern,
              (TextPattern{"LINK-[0-9]-UPDOWN", PatternKind::kRegularExpression, true}));
    EXPECT_EQ(links.unlessPattern, "Gi0/1");
    EXPECT_EQ(links.action, RuleAction::kAlarm);
    EXPECT_EQ(rules[0].action, RuleAction::kIgnore);
    // Gives the name of the first rule in walk order that matches, or an empty text when none
    // does.
    const auto matched = [&](const char* content) {
        const Rule* rule = snapshot->rules->FirstMatch({"10.1.2.3", sfKernel, slError, content});
        return rule != nullptr ? rule->name : std::string();
    };
    // Gi0/9 meets "quiet" first; it is returned though its action is Ignore, so FirstMatch does
    // not skip ignoring rules.
    EXPECT_EQ(matched("%LINK-3-UPDOWN: Interface Gi0/9"), "quiet");
    EXPECT_EQ(matched("%LINK-3-UPDOWN: Interface Gi0/2"), "links");
    // The regex matches but the unless pattern Gi0/1 rules out "links", so the walk goes on to
    // "last".
    EXPECT_EQ(matched("%LINK-3-UPDOWN: Interface Gi0/1"), "last");
    // Lower case fails the case-sensitive regex, so only the catch-all "last" matches.
    EXPECT_EQ(matched("%link-3-updown: Interface Gi0/2"), "last");
}

// Starts empty, so false; one row makes it true; a dropped table gives false again instead of
// raising an error.
TEST_F(ConfigurationLoaders, RulesExistFlagFollowsTheTableAndFailsToFalse) {
    LoadRulesExistFlag(database_.Connection(), cache_);
    EXPECT_FALSE(Snapshot()->rulesExist);
    InsertRule({});
    LoadRulesExistFlag(database_.Connection(), cache_);
    EXPECT_TRUE(Snapshot()->rulesExist);
    Execute("drop table filtering");
    LoadRulesExistFlag(database_.Connection(), cache_);
    EXPECT_FALSE(Snapshot()->rulesExist);
}

TEST_F(ConfigurationLoaders, RuleAndContactErrorsLeaveEmptyArrays) {
    InsertRule({});
    Execute("insert into contact_person (name) values (\"Ann\")");
    Execute("insert into filtering_contact (filtering_id,contact_person_id) values (1,1)");
    LoadRulesAndContacts(database_.Connection(), cache_);
    ASSERT_EQ(Snapshot()->rules->Rules().size(), 1u);
    ASSERT_EQ(Snapshot()->contacts.size(), 1u);

    Execute("drop table filtering");
    Execute("drop table contact_person");
    // Neither loader raises on the missing tables; the rules come back empty instead.
    EXPECT_NO_THROW(LoadRules(database_.Connection(), cache_));
    EXPECT_NO_THROW(LoadRuleContacts(database_.Connection(), cache_));
    EXPECT_TRUE(Snapshot()->rules->Empty());
    // The links were read before the person table failed: their entries stay empty.
    ASSERT_EQ(Snapshot()->contacts.size(), 1u);
    EXPECT_EQ(Snapshot()->contacts[0].ruleId, 0);
    EXPECT_EQ(Snapshot()->contacts[0].name, "");
}

// The persons get ids 1 to 3; "Gone" is then deleted, so id 3 names nobody.
TEST_F(ConfigurationLoaders, ContactsFollowTheLinkRowsAndDeletedPersonsStayEmpty) {
    Execute(
        "insert into contact_person (name,details,email,sms,pager_id) values "
        "(\"Ann\",\"ops\",\"ann@example.org\",\"+4512345\",\"77\"),"
        "(\"Bob \\\"the\\\" Builder\",NULL,NULL,\"+4599\",NULL),"
        "(\"Gone\",NULL,NULL,NULL,NULL)");
    Execute("delete from contact_person where name=\"Gone\"");
    // Five link rows: two to rule 7, two to rule 9 with one lacking a person, and one lacking a
    // rule id.
    Execute(
        "insert into filtering_contact (filtering_id,contact_person_id) values "
        "(7,2),(7,3),(9,1),(9,NULL),(NULL,1)");
    LoadRuleContacts(database_.Connection(), cache_);
    const std::vector<ContactEntry>& contacts = Snapshot()->contacts;
    // One entry per link row, in row order.
    ASSERT_EQ(contacts.size(), 5u);
    EXPECT_EQ(contacts[0].ruleId, 7);
    EXPECT_EQ(contacts[0].name, "Bob \"the\" Builder");
    EXPECT_EQ(contacts[0].email, "");
    EXPECT_EQ(contacts[0].sms, "+4599");
    EXPECT_EQ(contacts[0].pagerId, "");
    // Entries 1 and 3 point at the deleted person and at no person: both are left empty with rule
    // id 0, although their links named rules 7 and 9.
    for (const std::size_t empty : {1u, 3u}) {
        EXPECT_EQ(contacts[empty].ruleId, 0) << empty;
        EXPECT_EQ(contacts[empty].name, "") << empty;
        EXPECT_EQ(contacts[empty].sms, "") << empty;
    }
    EXPECT_EQ(contacts[2].ruleId, 9);
    EXPECT_EQ(contacts[2].name, "Ann");
    EXPECT_EQ(contacts[2].email, "ann@example.org");
    EXPECT_EQ(contacts[2].sms, "+4512345");
    EXPECT_EQ(contacts[2].pagerId, "77");
    // A link without a rule id still names its person, under rule id 0.
    EXPECT_EQ(contacts[4].ruleId, 0);
    EXPECT_EQ(contacts[4].name, "Ann");
}

// Compared word for word, letter case included, since the loaders send these texts to the server
// as they are.
TEST(ConfigurationLoaderStatements, TextsAreTheSystemsOwn) {
    EXPECT_EQ(std::string_view(configuration_statements::kSelectExtraFields),
              "select * from alarm_method_extra_fields");
    EXPECT_EQ(kCountRulesStatement, "SELECT count(*) as numOfRecord FROM filtering");
    EXPECT_EQ(std::string_view(configuration_statements::kSelectRules), "SELECT * FROM filtering");
    EXPECT_EQ(kSelectRuleContactsStatement,
              "Select filtering_id,contact_person_id from filtering_contact");
}

}  // namespace
}  // namespace trevalon
