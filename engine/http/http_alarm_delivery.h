#pragma once

// The part every alarm delivered over HTTP shares: one exchange, judged by its status, with the
// result texts the dispatcher logs and shows.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/http/http_request.h"
#include "engine/pool/delivery_work_item.h"

namespace trevalon {

// The texts that tell one HTTP method's deliveries apart.
struct HttpAlarmTexts {
    std::string_view failureTitle;     // e.g. "Alarming Message - Webhook"
    std::string_view sentDetail;       // e.g. "[Webhook Alarm Sent Succeed]"
    std::string_view connectionError;  // e.g. " Webhook Alarm Connection Error:"
    // How much of a refusing answer a failure's detail quotes; 0: none.
    std::size_t answerQuote = 0;
};

// Where a request goes, as the checks before sending and the failure's detail name it.
struct HttpAlarmTarget {
    std::string host;  // empty when the URL names none
    bool portZero = false;
    std::string shown;  // "<host or URL>:<port>", the detail's opening
};

// Only a 2xx status counts as delivered. ResultText becomes "Sent" or "Error", ResultDetail the
// sent detail or "[<shown target><connection error><reason>]". Until then the job reads as sent
// with response code 200 and an empty detail.
class HttpAlarmDelivery : public DeliveryWorkItem {
  public:
    // The status of the last response; -1 when none was received.
    int ResponseCode() const { return responseCode_; }
    // "<title> : Response code=<code> <ResultDetail> <StatusMessage>"
    std::string FailureLine() const override;

  protected:
    explicit HttpAlarmDelivery(const HttpAlarmTexts& texts);

    // Checks the target, sends the request and keeps the outcome. Never raises.
    void Deliver(const HttpRequest& request, const HttpAlarmTarget& target);

  private:
    void Exchange(const HttpRequest& request, const HttpAlarmTarget& target);
    void Fail(const HttpAlarmTarget& target, int responseCode, std::string_view reason);

    HttpAlarmTexts texts_;
    int responseCode_ = 200;
};

}  // namespace trevalon
