#pragma once

// The "SNPP" delivery job: one alarm sent to one pager.

#include <string>

#include "engine/alarms/line_delivery_job.h"

namespace trevalon {

// Sends one alarm as one page to one pager id through an SNPP gateway.
class SnppDeliveryJob : public LineDeliveryJob {
  public:
    // From the "SNPP" method's settings: host (`ip`), port and the time-outs (a connect
    // time-out below 1 and a read time-out of 0 or less become 5000 ms).
    SnppDeliveryJob(const AlarmMethodSettings& settings, std::string pagerId, std::string message);

  private:
    // ResultDetail "[SNPP Alarm Sent Succeed]" or the connection or sending error.
    void Converse() override;

    std::string pagerId_;
    std::string message_;
};

}  // namespace trevalon
