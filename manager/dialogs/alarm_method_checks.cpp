/*
 * Validates the page of one enabled alarm method before the dialog saves or tests it. ChecksOf
 * turns the form and the method into an ordered list of field checks, some present only when
 * another field calls for them. CheckMethodPage first applies two method-specific rules, then
 * walks that list and stops at the first field that fails, returning the message, the inner tab to
 * raise and the widget to focus. Nothing is kept between calls; the only write to the form is the
 * proxy port default.
 */
#include "manager/dialogs/alarm_method_checks.h"

#include <QComboBox>
#include <QLineEdit>

#include <vector>

#include "manager/dialogs/alarm_method_page.h"
#include "ui_alarm_options_dialog.h"

namespace trevalon {
namespace {

// kNotEmpty passes any non-empty text; kNumber passes only text that IsWholeNumber accepts, so an
// empty number field fails with the integer message.
enum class FieldDemand { kNotEmpty, kNumber };

// One field's rule. When inner is set, a failure brings innerPage of that inner tab widget to
// front, because the field sits on an inner tab that may be hidden.
struct FieldCheck {
    QWidget* field;
    const char* name;
    FieldDemand demand;
    QTabWidget* inner = nullptr;
    int innerPage = 0;
    QWidget* focus = nullptr;  // the field itself when null
};

// The list's order is the order failures are reported in: the first failing entry wins.
// Conditional entries come last, e.g. on the HTTP page a filled proxy host adds the proxy port
// check on inner page 3, and the Post method adds the MSISDN and MESSAGE field names on inner page
// 0.
std::vector<FieldCheck> ChecksOf(Ui::AlarmOptionsDialog& f, AlarmMethodKind method) {
    constexpr FieldDemand kNotEmpty = FieldDemand::kNotEmpty;
    constexpr FieldDemand kNumber = FieldDemand::kNumber;
    switch (method) {
        case AlarmMethodKind::kEmail:
            return {{f.emailHost, "SMTP IP/Address", kNotEmpty},
                    {f.emailPort, "SMTP Port", kNumber},
                    {f.emailFrom, "SMTP From Address", kNotEmpty},
                    {f.emailTimeout, "SMTP Connection Timeout", kNumber},
                    {f.emailReadTimeout, "SMTP Read Timeout", kNumber}};
        case AlarmMethodKind::kSms:
            // A missing SMSC IP puts the focus on the page's enable box rather than on the host
            // field.
            return {{f.smsHost, "SMSC IP", kNotEmpty, nullptr, 0, f.smsEnable},
                    {f.smsPort, "SMSC Port", kNumber},
                    {f.smsTimeout, "SMSC Response Timeout", kNumber},
                    {f.smsVersion, "SMSC Version", kNumber, f.smsInner, 1},
                    {f.smsTon, "SMSC TON", kNumber, f.smsInner, 1},
                    {f.smsNpi, "SMSC NPI", kNumber, f.smsInner, 1},
                    {f.smsDestTon, "SMSC Dest. TON", kNumber, f.smsInner, 2},
                    {f.smsDestNpi, "SMSC Dest. NPI", kNumber, f.smsInner, 2},
                    {f.smsOrigTon, "SMSC Orig. TON", kNumber, f.smsInner, 2},
                    {f.smsOrigNpi, "SMSC Orig. NPI", kNumber, f.smsInner, 2}};
        case AlarmMethodKind::kSmsByHttp: {
            std::vector<FieldCheck> checks = {
                {f.httpUrl, "HTTP-SMS URL", kNotEmpty},
                {f.httpPort, "HTTP-SMS Port", kNumber},
                {f.httpTimeout, "HTTP-SMS Connection Timeout", kNumber},
                {f.httpReadTimeout, "HTTP-SMS Read Timeout", kNumber}};
            if (!f.httpProxyHost->text().isEmpty()) {
                checks.push_back({f.httpProxyPort, "HTTP-SMS Proxy Port", kNumber, f.httpInner, 3});
            }
            if (f.httpMethod->currentText() == "Post") {
                checks.push_back({f.httpMsisdnField, "SMSC MSISDN", kNotEmpty, f.httpInner, 0});
                checks.push_back({f.httpMessageField, "SMSC MESSAGE", kNotEmpty, f.httpInner, 0});
            }
            return checks;
        }
        case AlarmMethodKind::kSysLog:
            return {{f.syslogHost, "SysLog IP", kNotEmpty},
                    {f.syslogPort, "SysLog Port", kNumber},
                    {f.syslogTimeout, "SysLog Receive Timeout", kNumber}};
        case AlarmMethodKind::kSnmp:
            return {{f.snmpHost, "SNMP IP", kNotEmpty},
                    {f.snmpPort, "SNMP Port", kNumber},
                    {f.snmpTrapPort, "SNMP Trap Port", kNumber}};
        case AlarmMethodKind::kSnpp:
            return {{f.snppHost, "SNPP IP", kNotEmpty},
                    {f.snppPort, "SNPP Port", kNumber},
                    {f.snppTimeout, "SNPP Connection Timeout", kNumber},
                    {f.snppReadTimeout, "SNPP Read Timeout", kNumber}};
        case AlarmMethodKind::kWebhook: {
            std::vector<FieldCheck> checks = {
                {f.webhookUrl, "Webhook URL", kNotEmpty},
                {f.webhookTimeout, "Webhook Timeout", kNumber},
                {f.webhookReadTimeout, "Webhook Read Timeout", kNumber},
                {f.webhookBody, "Webhook Body", kNotEmpty}};
            if (!f.webhookProxyHost->text().isEmpty()) {
                checks.push_back({f.webhookProxyPort, "Webhook Proxy Port", kNumber});
            }
            return checks;
        }
    }
    // Reached only for a method value outside the listed cases; with no checks, the page passes.
    return {};
}

}  // namespace

// QString::toInt sets the flag only on a full parse into an int: "42" and "-7" pass, while "",
// "4.2" and text out of int range fail.
bool IsWholeNumber(const QString& text) {
    bool whole = false;
    text.toInt(&whole);
    return whole;
}

std::optional<FailedCheck> CheckMethodPage(Ui::AlarmOptionsDialog& form, AlarmMethodKind method) {
    // Runs before the checks so that a proxy host with an empty port passes the proxy port check
    // as 0, and that 0 is what gets saved.
    if (method == AlarmMethodKind::kSmsByHttp && !form.httpProxyHost->text().isEmpty() &&
        form.httpProxyPort->text().isEmpty()) {
        form.httpProxyPort->setText("0");
    }
    if (method == AlarmMethodKind::kWebhook) {
        const QString url = form.webhookUrl->text().trimmed();
        if (!url.isEmpty() && !url.startsWith("http://", Qt::CaseInsensitive) &&
            !url.startsWith("https://", Qt::CaseInsensitive)) {
            return FailedCheck{"Webhook URL must begin with http:// or https://.", nullptr, 0,
                               form.webhookUrl};
        }
    }
    for (const FieldCheck& check : ChecksOf(form, method)) {
        const QString text = FieldText(*check.field);
        const bool passed =
            check.demand == FieldDemand::kNotEmpty ? !text.isEmpty() : IsWholeNumber(text);
        if (!passed) {
            const QString name = QString::fromUtf8(check.name);
            return FailedCheck{check.demand == FieldDemand::kNotEmpty
                                   ? QString("%1 field is empty.").arg(name)
                                   : QString("%1 is invalid integer or empty.").arg(name),
                               check.inner, check.innerPage,
                               check.focus != nullptr ? check.focus : check.field};
        }
    }
    return std::nullopt;
}

}  // namespace trevalon
