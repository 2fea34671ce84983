/*
 * Mails one alarm per job. The constructor builds the message from the method's settings. Converse
 * connects through LineDeliveryJob's helpers, logs in when configured, sends and quits. kTexts
 * gives the base class its result and error texts.
 */
#include "engine/smtp/smtp_delivery_job.h"

#include <exception>

#include "engine/smtp/smtp_client.h"
#include "foundation/catalogue.h"

namespace trevalon {
namespace {

constexpr LineDeliveryTexts kTexts{kSmtpFailureTitle, catalogue::kSmtpConnectionError,
                                   "[SMTP Alarm Sent Succeed]", "[SMTP Alarm Sent Error:"};
constexpr const char* kAuthenticationError = "[SMTP Alarm Authentication Error:";
// A host without a name still has to introduce itself with something EHLO accepts.
constexpr const char* kFallbackLocalName = "localhost";

}  // namespace

SmtpDeliveryJob::SmtpDeliveryJob(const AlarmMethodSettings& settings, std::string_view recipients,
                                 std::string_view text, std::string_view localName)
    : LineDeliveryJob(kTexts, settings),
      mailAgent_(settings.smtp.mailAgent),
      authenticate_(settings.authenticate),
      username_(settings.authenticate ? settings.username : std::string()),
      password_(settings.authenticate ? settings.password : std::string()),
      localName_(localName.empty() ? kFallbackLocalName : localName),
      message_(AlarmMailMessage(settings.smtp.fromAddress, recipients, text)) {}

void SmtpDeliveryJob::Converse() {
    SmtpClient client(ReadTimeout(), StopToken());
    // A failed login records its own error and skips the send; the connection is still closed
    // below.
    if (ConnectClient(client, localName_) && (!authenticate_ || Authenticate(client))) {
        Send([&] {
            // The message is rendered when it is sent, with the engine clock's current time rather
            // than the time the job was made.
            client.Send(message_.from, message_.to,
                        RenderMailMessage(message_, mailAgent_, EngineClock().Now()));
        });
    }
    client.Quit();
}

bool SmtpDeliveryJob::Authenticate(SmtpClient& client) {
    try {
        client.AuthenticateLogin(username_, password_);
        return true;
    } catch (const std::exception& error) {
        FailAt(DeliveryStage::kLogin, kAuthenticationError, error);
        return false;
    }
}

}  // namespace trevalon
