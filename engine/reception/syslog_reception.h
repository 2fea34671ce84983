#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/reception/peer_log_throttle.h"
#include "engine/reception/reception_schedule.h"
#include "engine/reception/tcp_syslog_listener.h"
#include "engine/reception/tls_syslog_listener.h"
#include "engine/reception/udp_syslog_listener.h"
#include "foundation/engine_settings.h"

namespace trevalon {

// Where received messages go: the per-message pipeline.
class SyslogMessageSink {
  public:
    virtual ~SyslogMessageSink() = default;
    // `cut`: the receiver cut the datagram at its buffer and marked it so.
    virtual void OnDatagram(std::string_view datagram, const std::string& senderAddress,
                            bool cut) = 0;
    virtual void OnStreamMessage(std::string_view message, const std::string& peerAddress) = 0;
    // A receiver begins, goes on or ends handling messages that arrived together.
    virtual void OnBurst(BurstEvent event) = 0;
};

// The listeners of the engine and the operations that switch them, on the owner thread.
class SyslogReception final : public ScheduledReception {
  public:
    // `settings` must outlive the reception.
    SyslogReception(SyslogMessageSink& sink, const PublishedSettings& settings);

    // Starts the listeners enabled in the current settings that are not running yet, and logs
    // "Trevalon starts." unless every enabled listener failed. A listener whose port setting is
    // not a number or cannot be bound does not start and the other still does; the reason is
    // logged at ERROR, once for as long as it stays the same, and kept in StartProblems.
    void StartReceivers() override;
    // Why enabled listeners did not start at the last StartReceivers, one line each, as
    // "UDP port 514: permission denied"; empty when all started.
    const std::vector<std::string>& StartProblems() const { return problems_; }
    // Stops every listener, closing every stream connection, and logs "Trevalon stops.".
    void StopReceivers() override;
    // Loads the TLS certificate files of the current settings again for new connections; a
    // set that does not load is logged and the one in use stays. Why it did not load; empty
    // when it did or no TLS listener runs.
    std::string ReloadCertificates();
    bool UdpListenerActive() const override { return udp_.Active(); }
    bool TcpListenerActive() const { return tcp_.Active(); }
    bool TlsListenerActive() const { return tls_.Active(); }

    std::uint16_t UdpPort() const { return udp_.BoundPort(); }
    std::uint16_t TcpPort() const { return tcp_.BoundPort(); }
    std::uint16_t TlsPort() const { return tls_.BoundPort(); }

  private:
    // Activates one listener; the line that says why it could not, or "".
    template <typename Activate>
    std::string StartListener(const char* protocol, const std::string& port, Activate activate);

    const PublishedSettings& settings_;
    std::vector<std::string> problems_;
    // The problems already logged, so that retries by the schedule do not repeat them.
    std::vector<std::string> logged_;
    // Read by the UDP listener's thread, set only while it is not running.
    std::size_t udpBufferSize_ = 0;
    PeerLogThrottle cutDatagramsThrottle_;
    UdpSyslogListener udp_;
    TcpSyslogListener tcp_;
    TlsSyslogListener tls_;
};

// The integer value of a port setting; raises std::invalid_argument for anything else.
std::uint16_t PortSetting(const std::string& text);

}  // namespace trevalon
