#pragma once

// The "SysLog" delivery job: one alarm forwarded to another syslog server.

#include <memory>
#include <string>
#include <string_view>

#include "engine/model/alarm_method_settings.h"
#include "engine/pool/delivery_work_item.h"
#include "foundation/syslog_vocabulary.h"

namespace trevalon {

// Sends `datagram` to host:port over UDP from an ephemeral port. Raises std::runtime_error with
// the reason: an empty host, port 0 or one outside 1..65535 give the catalogue's reasons.
void SendSyslogDatagram(const std::string& host, int port, const std::string& datagram);

// Forwards one alarm to another syslog server as one RFC 3164 datagram over UDP, sent from an
// ephemeral port. UDP brings no acknowledgement: a datagram handed to the network counts as
// sent.
class SyslogForwardDeliveryJob : public DeliveryWorkItem {
  public:
    // `text` is sent as it is (see SyslogForwardText for the alarm text); `localIp`, the
    // machine's address, names the sender in the header.
    SyslogForwardDeliveryJob(std::string host, int port, SyslogFacility facility,
                             SyslogSeverity severity, std::string text, std::string localIp);

    // Never raises. ResultText becomes "Sent" or "Error", ResultDetail "[SysLog Alarm Sent
    // Succeed]" or "[SysLog Alarm Sent Error:<reason>]". Until then the job reads as sent with
    // an empty detail.
    void Execute() override;

    const std::string& Host() const { return host_; }
    int Port() const { return port_; }
    SyslogFacility Facility() const { return facility_; }
    SyslogSeverity Severity() const { return severity_; }
    const std::string& Text() const { return text_; }

    void ReleaseTexts() override;

  private:
    void Fail(std::string_view reason);

    std::string host_;
    int port_;
    SyslogFacility facility_;
    SyslogSeverity severity_;
    std::string text_;
    std::string localIp_;
};

// The forward of one alarm to the method's target: facility and severity from the received
// message's names, the text after the colon rule.
std::unique_ptr<SyslogForwardDeliveryJob> MakeSyslogForwardDeliveryJob(
    const AlarmMethodSettings& settings, const std::string& facilityName,
    const std::string& severityName, const std::string& alarmText, const std::string& localIp);

}  // namespace trevalon
