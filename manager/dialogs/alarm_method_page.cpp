#include "manager/dialogs/alarm_method_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <utility>

#include "ui_alarm_options_dialog.h"

namespace trevalon {
namespace {

constexpr ColumnShape kText = ColumnShape::kText;
constexpr ColumnShape kNumber = ColumnShape::kNumber;

using Settings = AlarmMethodSettings;
using F = MethodField;

// Where each field lands in the settings an alarm uses.
constexpr std::pair<MethodField, std::string Settings::*> kTextMembers[] = {
    {F::kIp, &Settings::ip},
    {F::kUsername, &Settings::username},
    {F::kPassword, &Settings::password},
    {F::kSmtpMailAgent, &Settings::smtpMailAgent},
    {F::kSmtpFromAddress, &Settings::smtpFromAddress},
    {F::kSmsOa, &Settings::smsOa},
    {F::kSmsSystemType, &Settings::smsSystemType},
    {F::kUrlMethod, &Settings::urlMethod},
    {F::kProxyIp, &Settings::proxyIp},
    {F::kProxyUsername, &Settings::proxyUsername},
    {F::kProxyPassword, &Settings::proxyPassword},
    {F::kFieldMsisdn, &Settings::fieldMsisdn},
    {F::kFieldMessage, &Settings::fieldMessage},
    {F::kSnmpLocalEngineId, &Settings::snmpLocalEngineId},
    {F::kSnmpLocalhost, &Settings::snmpLocalhost},
    {F::kWebhookHeaders, &Settings::webhookHeaders},
    {F::kWebhookBody, &Settings::webhookBody},
    {F::kWebhookCaFile, &Settings::webhookCaFile},
};
constexpr std::pair<MethodField, bool Settings::*> kFlagMembers[] = {
    {F::kAuthenticate, &Settings::authenticate},
    {F::kWebhookTlsVerify, &Settings::webhookTlsVerify},
};
constexpr std::pair<MethodField, int Settings::*> kNumberMembers[] = {
    {F::kPort, &Settings::port},
    {F::kSmsVersion, &Settings::smsVersion},
    {F::kSmsTon, &Settings::smsTon},
    {F::kSmsNpi, &Settings::smsNpi},
    {F::kSmsDestTon, &Settings::smsDestTon},
    {F::kSmsDestNpi, &Settings::smsDestNpi},
    {F::kSmsOrigTon, &Settings::smsOrigTon},
    {F::kSmsOrigNpi, &Settings::smsOrigNpi},
    {F::kProxyPort, &Settings::proxyPort},
    {F::kSnmpTrapPort, &Settings::snmpTrapPort},
    {F::kTimeout, &Settings::timeout},
    {F::kReadTimeout, &Settings::readTimeout},
};

}  // namespace

std::array<MethodPage, kAlarmMethodCount> BindMethodPages(Ui::AlarmOptionsDialog& f) {
    const auto authentication = [](QCheckBox* box, QLineEdit* user, QLineEdit* password) {
        return std::vector<BoundColumn>{{F::kAuthenticate, box, ColumnShape::kFlag},
                                        {F::kUsername, user, kText},
                                        {F::kPassword, password, kText}};
    };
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
               {F::kSmsOrigNpi, f.smsOrigNpi, kText}})},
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
                SetFieldText(*bound.field, number == 0 ? QString() : QString::number(number));
                break;
            }
            case ColumnShape::kFlag:
                static_cast<QCheckBox*>(bound.field)->setChecked(stored.Number(bound.column) != 0);
                break;
            case ColumnShape::kMethodChoice:
                static_cast<QComboBox*>(bound.field)->setCurrentIndex(text == "Get" ? 0 : 1);
                break;
            case ColumnShape::kVerbChoice:
                static_cast<QComboBox*>(bound.field)->setCurrentIndex(text == "PUT" ? 1 : 0);
                break;
        }
    }
}

std::vector<MethodEntry> TypedMethod(const MethodPage& page) {
    std::vector<MethodEntry> entries;
    for (const BoundColumn& bound : page.columns) {
        switch (bound.shape) {
            case ColumnShape::kText:
                entries.push_back(
                    {bound.column, EnteredAs::kText, FieldText(*bound.field).toStdString()});
                break;
            case ColumnShape::kNumber:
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

AlarmMethodSettings TypedSettings(const MethodPage& page) {
    Settings settings;
    settings.enable = page.enable->isChecked();
    for (const BoundColumn& bound : page.columns) {
        if (bound.shape == ColumnShape::kFlag) {
            for (const auto& [column, member] : kFlagMembers) {
                if (column == bound.column) {
                    settings.*member = static_cast<QCheckBox*>(bound.field)->isChecked();
                }
            }
            continue;
        }
        const bool choice =
            bound.shape == ColumnShape::kMethodChoice || bound.shape == ColumnShape::kVerbChoice;
        const QString text =
            choice ? static_cast<QComboBox*>(bound.field)->currentText() : FieldText(*bound.field);
        for (const auto& [column, member] : kTextMembers) {
            if (column == bound.column) {
                settings.*member = text.toStdString();
            }
        }
        for (const auto& [column, member] : kNumberMembers) {
            if (column == bound.column) {
                settings.*member = text.toInt();
            }
        }
    }
    return settings;
}

QString FieldText(const QWidget& field) {
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(&field)) {
        return memo->toPlainText();
    }
    return static_cast<const QLineEdit&>(field).text();
}

void SetFieldText(QWidget& field, const QString& text) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(&field)) {
        memo->setPlainText(text);
        return;
    }
    static_cast<QLineEdit&>(field).setText(text);
}

}  // namespace trevalon
