#pragma once

// The "SMS by HTTP" delivery job: one alarm as one request to an HTTP SMS gateway.

#include <memory>
#include <string>
#include <vector>

#include "engine/http/http_alarm_delivery.h"
#include "engine/http_sms/http_sms_request.h"

namespace trevalon {

// Hands one SMS to a web gateway: one HTTP request for one phone number. Only the status of
// the final response decides; its body is not read for meaning.
class HttpSmsDeliveryJob : public HttpAlarmDelivery {
  public:
    explicit HttpSmsDeliveryJob(HttpSmsRequest request);

    // Never raises. ResultText becomes "Sent" or "Error", ResultDetail "[HTTP Alarm Sent
    // Succeed]" or "[<url>:<configured port> HTTP Alarm Connection Error:<reason>]". Until
    // then the job reads as sent with response code 200 and an empty detail.
    void Execute() override;

    const HttpSmsRequest& Request() const { return request_; }

    void ReleaseTexts() override;

  private:
    HttpSmsRequest request_;
};

// The delivery of one alarm text to one phone number with the method's settings and extra
// form fields.
std::unique_ptr<HttpSmsDeliveryJob> MakeHttpSmsDeliveryJob(
    const AlarmMethodSettings& settings, const std::vector<std::string>& extraFields,
    const std::string& number, const std::string& text);

// The port a request goes to when its URL names none: the configured one, except that 0, 80
// and 443 mean 80.
int HttpSmsDefaultPort(int configuredPort);

}  // namespace trevalon
