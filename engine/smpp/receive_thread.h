#pragma once

// The threads of an SMSC session: one reads the PDUs, one keeps the link alive.

#include <memory>

#include "engine/smpp/relay_thread.h"
#include "engine/smpp/smsc_message.h"
#include "engine/smpp/tcp_client.h"

namespace trevalon {

class SmscRelay;

// Reads the PDUs of one connection and hands each to the session's dispatch. When the
// connection ends without the thread having been told to end, the session hears of it.
class ReceiveThread final : public RelayThread {
  public:
    ReceiveThread(SmscRelay& relay, std::shared_ptr<TcpClient> connection);
    ~ReceiveThread() override;

    const std::shared_ptr<TcpClient>& Connection() const { return connection_; }

  protected:
    void Execute() override;

  private:
    void Ended(int reason);

    SmscRelay& relay_;
    std::shared_ptr<TcpClient> connection_;
    std::unique_ptr<SmscMessage> incoming_;
};

// Probes the peer with a keep-alive request when nothing was sent for KeepAliveInterval.
class KeepAliveThread final : public RelayThread {
  public:
    explicit KeepAliveThread(SmscRelay& relay) : relay_(relay) {}
    ~KeepAliveThread() override;

  protected:
    void Execute() override;

  private:
    SmscRelay& relay_;
};

}  // namespace trevalon
