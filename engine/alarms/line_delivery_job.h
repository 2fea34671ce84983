#pragma once

// What the SMTP and SNPP delivery jobs share: their method's server and time-outs, the connect
// step, and how a failure is told and written.

#include <chrono>
#include <exception>
#include <string>
#include <string_view>

#include "engine/pool/delivery_work_item.h"
#include "engine/storage/configuration_cache.h"

namespace trevalon {

// An alarm delivery over a line protocol client (SmtpClient, SnppClient).
class LineDeliveryJob : public DeliveryWorkItem {
  public:
    std::chrono::milliseconds ConnectTimeout() const { return connectTimeout_; }
    std::chrono::milliseconds ReadTimeout() const { return readTimeout_; }

  protected:
    // From the method's settings: host (`ip`), port and the time-outs (a connect time-out below
    // 1 and a read time-out of 0 or less become 5000 ms). `connectionError` (for example
    // catalogue::kSmtpConnectionError) goes into the detail of a failed connect.
    LineDeliveryJob(std::string_view failureTitle, const AlarmMethodSettings& settings,
                    std::string_view connectionError);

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
    // Tells `error` as a failure at `stage`, and fails with `detailPrefix`, the error's text
    // trimmed and "]".
    void FailAt(DeliveryStage stage, std::string_view detailPrefix, const std::exception& error);

  private:
    void FailToConnect(const std::exception& error);
    // Tells the connection as made, or fails when `connected` is false.
    bool Opened(bool connected);
    void Fail(std::string detail);

    std::string host_;
    int port_;
    std::chrono::milliseconds connectTimeout_;
    std::chrono::milliseconds readTimeout_;
    std::string_view connectionError_;
};

}  // namespace trevalon
