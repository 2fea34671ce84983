/*
 * Binds each alarm method's dialog page to the stored method fields and moves values between the
 * widgets, the stored rows and the settings an alarm sends with. BindMethodPages builds the
 * bindings once per form; ShowStoredMethod fills a page from a stored row, TypedMethod reads it
 * back as entries to save, and TypedSettings builds an AlarmMethodSettings from the screen for a
 * test. Each BoundColumn's shape decides which widget type its field is cast to and how its text
 * is converted in each direction, so a shape and its widget must agree.
 */
#include "manager/dialogs/alarm_method_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <utility>

#include "ui_alarm_options_dialog.h"

namespace trevalon {
namespace {

// Short aliases for the two shapes that most bindings use.
constexpr ColumnShape kText = ColumnShape::kText;
constexpr ColumnShape kNumber = ColumnShape::kNumber;

using Settings = AlarmMethodSettings;
using F = MethodField;

// Where each field lands in the settings an alarm uses; nullptr for a field of another shape.
std::string* TextMember(Settings& settings, MethodField field) {
    // Each bound field appears in at most one of the three maps, so TypedSettings writes it into a
    // single member; fields kept as flags or numbers return nullptr here.
    switch (field) {
        case F::kIp:
            return &settings.ip;
        case F::kUsername:
            return &settings.username;
        case F::kPassword:
            return &settings.password;
        case F::kSmtpMailAgent:
            return &settings.smtp.mailAgent;
        case F::kSmtpFromAddress:
            return &settings.smtp.fromAddress;
        case F::kSmsOa:
            return &settings.smpp.oa;
        case F::kSmsSystemType:
            return &settings.smpp.systemType;
        case F::kUrlMethod:
            return &settings.urlMethod;
        case F::kProxyIp:
            return &settings.proxy.ip;
        case F::kProxyUsername:
            return &settings.proxy.username;
        case F::kProxyPassword:
            return &settings.proxy.password;
        case F::kFieldMsisdn:
            return &settings.gateway.msisdn;
        case F::kFieldMessage:
            return &settings.gateway.message;
        case F::kSnmpLocalEngineId:
            return &settings.snmpAgent.localEngineId;
        case F::kSnmpLocalhost:
            return &settings.snmpAgent.localhost;
        case F::kWebhookHeaders:
            return &settings.webhook.headers;
        case F::kWebhookBody:
            return &settings.webhook.body;
        case F::kWebhookCaFile:
            return &settings.webhook.caFile;
        default:
            return nullptr;
    }
}

// Targets for TypedSettings' check-box columns; any other field gives nullptr and leaves the
// member at its default.
bool* FlagMember(Settings& settings, MethodField field) {
    switch (field) {
        case F::kAuthenticate:
            return &settings.authenticate;
        case F::kWebhookTlsVerify:
            return &settings.webhook.tlsVerify;
        case F::kSmsReceiveReplies:
            return &settings.smpp.receiveReplies;
        default:
            return nullptr;
    }
}

// Number targets. The SMS TON and NPI fields are bound with the text shape yet land here, so
// TypedSettings converts them with toInt: "1" gives 1, "x" gives 0.
int* NumberMember(Settings& settings, MethodField field) {
    switch (field) {
        case F::kPort:
            return &settings.port;
        case F::kSmsVersion:
            return &settings.smpp.version;
        case F::kSmsTon:
            return &settings.smpp.ton;
        case F::kSmsNpi:
            return &settings.smpp.npi;
        case F::kSmsDestTon:
            return &settings.smpp.destTon;
        case F::kSmsDestNpi:
            return &settings.smpp.destNpi;
        case F::kSmsOrigTon:
            return &settings.smpp.origTon;
        case F::kSmsOrigNpi:
            return &settings.smpp.origNpi;
        case F::kProxyPort:
            return &settings.proxy.port;
        case F::kSnmpTrapPort:
            return &settings.snmpAgent.trapPort;
        case F::kTimeout:
            return &settings.timeout;
        case F::kReadTimeout:
            return &settings.readTimeout;
        default:
            return nullptr;
    }
}

}  // namespace

// The dialog indexes this array both by tab position and by the AlarmMethodKind value, so the
// entries keep the enum's order, which is also the tab order. Within a page, the column order is
// the order in which TypedMethod emits entries.
std::array<MethodPage, kAlarmMethodCount> BindMethodPages(Ui::AlarmOptionsDialog& f) {
    // The login trio shared by the email, SMS and HTTP pages: the flag first, then user and
    // password.
    const auto authentication = [](QCheckBox* box, QLineEdit* user, QLineEdit* password) {
        return std::vector<BoundColumn>{{F::kAuthenticate, box, ColumnShape::kFlag},
                                        {F::kUsername, user, kText},
                                        {F::kPassword, password, kText}};
    };
    // Concatenates three groups so the login columns sit between a method's connection fields and
    // its own fields; first is taken by value and grown in place.
    const auto join = [](std::vector<BoundColumn> first, const std::vector<BoundColumn>& more,
                         const std::vector<BoundColumn>& last) {
        first.insert(first.end(), more.begin(), more.end());
        first.insert(first.end(), last.begin(), last.end());
        return first;
    };
    return {{
        {AlarmMethodKind::kEmail, f.emailEnable,
         join({{F::kIp, f.emailHost, kText},
               {F::kPort, f.emailPort, kNumber},
               {F::kTimeout, f.emailTimeout, kNumber},
               {F::kReadTimeout, f.emailReadTimeout, kNumber}},
              authentication(f.emailAuthenticate, f.emailUser, f.emailPassword),
              {{F::kSmtpMailAgent, f.emailAgent, kText},
               {F::kSmtpFromAddress, f.emailFrom, kText}})},
        {AlarmMethodKind::kSms, f.smsEnable,
         join({{F::kIp, f.smsHost, kText},
               {F::kPort, f.smsPort, kNumber},
               {F::kTimeout, f.smsTimeout, kNumber}},
              authentication(f.smsAuthenticate, f.smsUser, f.smsPassword),
              {{F::kSmsOa, f.smsOa, kText},
               {F::kSmsVersion, f.smsVersion, ColumnShape::kStoredNumber},
               {F::kSmsSystemType, f.smsSystemType, kText},
               {F::kSmsTon, f.smsTon, kText},
               {F::kSmsNpi, f.smsNpi, kText},
               {F::kSmsDestTon, f.smsDestTon, kText},
               {F::kSmsDestNpi, f.smsDestNpi, kText},
               {F::kSmsOrigTon, f.smsOrigTon, kText},
               {F::kSmsOrigNpi, f.smsOrigNpi, kText},
               {F::kSmsReceiveReplies, f.smsReceiveReplies, ColumnShape::kFlag}})},
        {AlarmMethodKind::kSmsByHttp, f.httpEnable,
         join({{F::kIp, f.httpUrl, kText},
               {F::kPort, f.httpPort, kNumber},
               {F::kTimeout, f.httpTimeout, kNumber},
               {F::kReadTimeout, f.httpReadTimeout, kNumber}},
              authentication(f.httpAuthenticate, f.httpUser, f.httpPassword),
              {{F::kProxyIp, f.httpProxyHost, kText},
               {F::kProxyPort, f.httpProxyPort, kNumber},
               {F::kProxyUsername, f.httpProxyUser, kText},
               {F::kProxyPassword, f.httpProxyPassword, kText},
               {F::kUrlMethod, f.httpMethod, ColumnShape::kMethodChoice},
               {F::kFieldMsisdn, f.httpMsisdnField, kText},
               {F::kFieldMessage, f.httpMessageField, kText}})},
        {AlarmMethodKind::kSysLog,
         f.syslogEnable,
         {{F::kIp, f.syslogHost, kText},
          {F::kPort, f.syslogPort, kNumber},
          {F::kTimeout, f.syslogTimeout, kNumber}}},
        {AlarmMethodKind::kSnmp,
         f.snmpEnable,
         {{F::kIp, f.snmpHost, kText},
          {F::kPort, f.snmpPort, kNumber},
          {F::kSnmpTrapPort, f.snmpTrapPort, kNumber},
          {F::kSnmpLocalEngineId, f.snmpEngineId, kText},
          {F::kSnmpLocalhost, f.snmpLocalHost, kText}}},
        {AlarmMethodKind::kSnpp,
         f.snppEnable,
         {{F::kIp, f.snppHost, kText},
          {F::kPort, f.snppPort, kNumber},
          {F::kTimeout, f.snppTimeout, kNumber},
          {F::kReadTimeout, f.snppReadTimeout, kNumber}}},
        {AlarmMethodKind::kWebhook,
         f.webhookEnable,
         {{F::kIp, f.webhookUrl, kText},
          {F::kUrlMethod, f.webhookMethod, ColumnShape::kVerbChoice},
          {F::kTimeout, f.webhookTimeout, kNumber},
          {F::kReadTimeout, f.webhookReadTimeout, kNumber},
          {F::kWebhookHeaders, f.webhookHeaders, kText},
          {F::kWebhookBody, f.webhookBody, kText},
          {F::kWebhookTlsVerify, f.webhookVerifyTls, ColumnShape::kFlag},
          {F::kWebhookCaFile, f.webhookCaFile, kText},
          {F::kProxyIp, f.webhookProxyHost, kText},
          {F::kProxyPort, f.webhookProxyPort, kNumber},
          {F::kProxyUsername, f.webhookProxyUser, kText},
          {F::kProxyPassword, f.webhookProxyPassword, kText}}},
    }};
}

// Sets the enable box first, then each column from the stored row as its shape requires.
void ShowStoredMethod(const MethodPage& page, const StoredMethod& stored) {
    page.enable->setChecked(stored.enable);
    for (const BoundColumn& bound : page.columns) {
        const QString text = QString::fromStdString(stored.Text(bound.column));
        switch (bound.shape) {
            case ColumnShape::kText:
            case ColumnShape::kStoredNumber:
                SetFieldText(*bound.field, text);
                break;
            case ColumnShape::kNumber: {
                const std::int64_t number = stored.Number(bound.column);
                // A stored 0 shows as an empty field, e.g. a port of 0 leaves the box blank;
                // TypedMethod then sends that blank as a number entry.
                SetFieldText(*bound.field, number == 0 ? QString() : QString::number(number));
                break;
            }
            case ColumnShape::kFlag:
                static_cast<QCheckBox*>(bound.field)->setChecked(stored.Number(bound.column) != 0);
                break;
            case ColumnShape::kMethodChoice:
                // Only the exact text "Get" selects index 0; any other stored value selects index
                // 1.
                static_cast<QComboBox*>(bound.field)->setCurrentIndex(text == "Get" ? 0 : 1);
                break;
            case ColumnShape::kVerbChoice:
                // Only the exact text "PUT" selects index 1; anything else, an empty value
                // included, selects index 0.
                static_cast<QComboBox*>(bound.field)->setCurrentIndex(text == "PUT" ? 1 : 0);
                break;
        }
    }
}

// Emits one entry per column in binding order, each with the raw widget text and how it was
// entered; nothing is converted or checked here, which is why the page is validated before Save
// calls this.
std::vector<MethodEntry> TypedMethod(const MethodPage& page) {
    std::vector<MethodEntry> entries;
    for (const BoundColumn& bound : page.columns) {
        switch (bound.shape) {
            case ColumnShape::kText:
                entries.push_back(
                    {bound.column, EnteredAs::kText, FieldText(*bound.field).toStdString()});
                break;
            case ColumnShape::kNumber:
            // A stored number is written back bare just like an edited number; the two shapes
            // differ only in how ShowStoredMethod fills them.
            case ColumnShape::kStoredNumber:
                entries.push_back(
                    {bound.column, EnteredAs::kNumber, FieldText(*bound.field).toStdString()});
                break;
            case ColumnShape::kFlag:
                entries.push_back({bound.column, EnteredAs::kFlag,
                                   static_cast<QCheckBox*>(bound.field)->isChecked() ? "1" : "0"});
                break;
            case ColumnShape::kMethodChoice:
            case ColumnShape::kVerbChoice:
                entries.push_back(
                    {bound.column, EnteredAs::kText,
                     static_cast<QComboBox*>(bound.field)->currentText().toStdString()});
                break;
        }
    }
    return entries;
}

// Starts from a default-constructed settings object, so members no column of this page maps to
// keep their defaults.
AlarmMethodSettings TypedSettings(const MethodPage& page) {
    Settings settings;
    settings.enable = page.enable->isChecked();
    for (const BoundColumn& bound : page.columns) {
        // Flag columns feed only FlagMember; their widget is a check box, not text.
        if (bound.shape == ColumnShape::kFlag) {
            if (bool* member = FlagMember(settings, bound.column)) {
                *member = static_cast<QCheckBox*>(bound.field)->isChecked();
            }
            continue;
        }
        const bool choice =
            bound.shape == ColumnShape::kMethodChoice || bound.shape == ColumnShape::kVerbChoice;
        const QString text =
            choice ? static_cast<QComboBox*>(bound.field)->currentText() : FieldText(*bound.field);
        // A field is looked up in both the text and the number maps, since the shape alone does
        // not tell where it lands; the SMS TON column has text shape but a number member.
        if (std::string* member = TextMember(settings, bound.column)) {
            *member = text.toStdString();
        }
        if (int* member = NumberMember(settings, bound.column)) {
            *member = text.toInt();
        }
    }
    return settings;
}

// Only QPlainTextEdit is detected; every other widget is taken as a QLineEdit, so callers pass
// only line edits or memos.
QString FieldText(const QWidget& field) {
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(&field)) {
        return memo->toPlainText();
    }
    return static_cast<const QLineEdit&>(field).text();
}

// Mirror of FieldText with the same precondition on the widget's type.
void SetFieldText(QWidget& field, const QString& text) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(&field)) {
        memo->setPlainText(text);
        return;
    }
    static_cast<QLineEdit&>(field).setText(text);
}

}  // namespace trevalon
