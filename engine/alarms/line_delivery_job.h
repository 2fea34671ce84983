#pragma once

// What the SMTP and SNPP delivery jobs share: their method's server and time-outs, the connect
// and send steps, and how a failure is told and written.

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "engine/model/alarm_method_settings.h"
#include "engine/pool/delivery_work_item.h"

namespace trevalon {

// The texts that tell one line method's deliveries apart.
struct LineDeliveryTexts {
    std::string_view failureTitle;     // e.g. "Alarming Message - SMTP"
    std::string_view connectionError;  // e.g. " SMTP Alarm Connection Error:"
    std::string_view sentDetail;       // e.g. "[SMTP Alarm Sent Succeed]"
    std::string_view sendError;        // e.g. "[SMTP Alarm Sent Error:"
};

// An alarm delivery over a line protocol client (SmtpClient, SnppClient). ResultText becomes
// "Sent" or "Error", ResultDetail the sent detail or the error's: of the connect, as
// ConnectionErrorDetail writes it, else the send error, the error's text trimmed, and "]".
class LineDeliveryJob : public DeliveryWorkItem {
  public:
    // Runs the dialogue. Never raises.
    void Execute() final;

    std::chrono::milliseconds ConnectTimeout() const { return connectTimeout_; }
    std::chrono::milliseconds ReadTimeout() const { return readTimeout_; }

  protected:
    // From the method's settings: host (`ip`), port and the time-outs (a connect time-out below
    // 1 and a read time-out of 0 or less become 5000 ms).
    LineDeliveryJob(const LineDeliveryTexts& texts, const AlarmMethodSettings& settings);

    // The dialogue with the server, from connecting to its end; what it raises fails the job.
    virtual void Converse() = 0;

    // Connects `client` to the method's server; `introduction` follows the time-out (SMTP's
    // local name). False, the failure told and written, when it raised or left no connection.
    template <typename Client, typename... Introduction>
    bool ConnectClient(Client& client, const Introduction&... introduction) {
        try {
            client.Connect(host_, port_, connectTimeout_, introduction...);
        } catch (const std::exception& error) {
            FailToConnect(error);
            return false;
        }
        return Opened(client.Connected());
    }
    // Runs `send`, the alarm's sending; the job is sent when it returns.
    void Send(const std::function<void()>& send);
    // Tells `error` as a failure at `stage`, and fails with `detailPrefix`, the error's text
    // trimmed and "]".
    void FailAt(DeliveryStage stage, std::string_view detailPrefix, const std::exception& error);

  private:
    void FailToConnect(const std::exception& error);
    // Tells the connection as made, or fails when `connected` is false.
    bool Opened(bool connected);
    void Fail(std::string detail);

    LineDeliveryTexts texts_;
    std::string host_;
    int port_;
    std::chrono::milliseconds connectTimeout_;
    std::chrono::milliseconds readTimeout_;
};

}  // namespace trevalon
