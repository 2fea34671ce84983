#pragma once

// The "Email" delivery job: one alarm mailed to every recipient of a job.

#include <string>
#include <string_view>
#include <utility>

#include "engine/alarms/line_delivery_job.h"
#include "engine/smtp/smtp_message.h"

namespace trevalon {

class SmtpClient;

// Sends one alarm e-mail to all recipients of a job over one SMTP connection.
class SmtpDeliveryJob : public LineDeliveryJob {
  public:
    // From the "Email" method's settings: host (`ip`), port, mail agent, user name and password
    // (kept only when `authenticate` is set) and the time-outs (a connect time-out below 1 and a
    // read time-out of 0 or less become 5000 ms); the message goes from `smtp_from_address` to
    // the addresses of `recipients` (";" or "," between them) with `text` as its body.
    // `localName`, the machine's HostName, introduces the client ("localhost" when empty).
    SmtpDeliveryJob(const AlarmMethodSettings& settings, std::string_view recipients,
                    std::string_view text, std::string_view localName);

    const MailMessage& Message() const { return message_; }
    // The test message goes out under a subject of its own.
    void SetSubject(std::string subject) { message_.subject = std::move(subject); }

  private:
    // ResultDetail "[SMTP Alarm Sent Succeed]" or the connection, authentication or sending
    // error.
    void Converse() override;
    bool Authenticate(SmtpClient& client);

    std::string mailAgent_;
    bool authenticate_;
    std::string username_;
    std::string password_;
    std::string localName_;
    MailMessage message_;
};

}  // namespace trevalon
