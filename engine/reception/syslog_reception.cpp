/*
 * Owns the UDP, TCP and TLS syslog listeners and connects each one's callbacks to the message
 * sink, the engine counters and the diagnostic log. The constructor gives every listener lambdas
 * that count a received message before passing it to the sink. Other lambdas turn read failures,
 * refusals, cut messages and accept failures into counter increments and warning or error lines.
 * StartReceivers works on a copy of the current settings whose connection caps are fitted to the
 * descriptor limit. It starts each enabled listener that is not yet running through StartListener,
 * which turns a bad port or a failed bind into one problem line. StopReceivers and
 * ReloadCertificates act on the same three listeners.
 */
#include "engine/reception/syslog_reception.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <system_error>

#include "foundation/catalogue.h"
#include "foundation/descriptor_budget.h"
#include "foundation/diagnostic_log.h"
#include "foundation/engine_counters.h"
#include "platform/errno_text.h"
#include "platform/ini_file.h"

namespace trevalon {
namespace {

// Shared by the TCP and TLS read-failure callbacks, which count the failure before logging it.
void LogConnectionError() {
    WriteDiagnostic(
        WithErrorText(catalogue::kPlaceTcpReceiver, catalogue::kTcpClosedWhileReceiving),
        kLevelError);
}

// `open` is the number of connections still open when the listener closed the new one; the
// listener calls this only for the first refusal of a run.
void LogRefusedConnections(const char* protocol, std::size_t open) {
    WriteDiagnostic(std::string(protocol) + " SysLog connections refused: " + std::to_string(open) +
                        " connections are open already.",
                    kLevelWarning);
}

// One line per connection, however many of its messages were cut.
void LogCutMessages(const char* protocol, const std::string& peer, const StreamLosses& losses) {
    WriteDiagnostic(std::string(protocol) + " SysLog connection from " + peer + ": " +
                        std::to_string(losses.cutMessages) + " messages longer than " +
                        std::to_string(losses.maxMessage) + " bytes cut, " +
                        std::to_string(losses.droppedBytes) + " bytes dropped.",
                    kLevelWarning);
}

// At most one line per sender a minute, telling how many of its datagrams were cut since.
void LogCutDatagrams(const std::string& sender, std::size_t cut, std::size_t length,
                     std::size_t bufferSize) {
    WriteDiagnostic("UDP SysLog datagrams from " + sender + ": " + std::to_string(cut) +
                        " longer than " + std::to_string(bufferSize) + " bytes cut, the last " +
                        std::to_string(length) + " bytes long.",
                    kLevelWarning);
}

// One line per run of failures, not one per failed try.
void LogAcceptFailure(const char* protocol, int error, std::chrono::milliseconds pause) {
    // Only the first pause of a run is logged. RestAfterFailure starts a run at kFirstAcceptPause
    // and doubles the pause for each further failure, so later pauses stay silent until a new run
    // starts.
    if (pause == TcpSyslogListener::kFirstAcceptPause) {
        WriteDiagnostic(std::string(protocol) + " SysLog connections cannot be accepted: " +
                            platform::ErrnoText(error) + ". Accepting pauses until one ends.",
                        kLevelError);
    }
}

// When IPv6 was asked for and the host has none.
void WarnIpv4Only(const char* protocol, bool dualStack, bool ipv6) {
    // Logs only when IPv6 was requested and the listener reports it has no dual-stack socket.
    if (ipv6 && !dualStack) {
        WriteDiagnostic(
            std::string(protocol) + " SysLog listener takes IPv4 only: the host has no IPv6.",
            kLevelWarning);
    }
}

void LogHandshakeFailure(const std::string& peer, const std::string& reason) {
    WriteDiagnostic("TLS SysLog handshake with " + peer + " failed: " + reason, kLevelWarning);
}

std::size_t MaxMessage(const EngineSettings::SystemSection& settings) {
    return static_cast<std::size_t>(settings.SysLogMaxMessageSize);
}

// The system's text for a failed bind, as a sentence continues it: "permission denied".
std::string ReasonText(const std::system_error& error) {
    std::string text = platform::ErrnoText(error.code().value());
    // Only the first character is lowered, so the text can follow "port 514: "; an empty text
    // stays empty.
    if (!text.empty()) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

}  // namespace

std::uint16_t PortSetting(const std::string& text) {
    // Nothing comes back for non-numeric text, and values below 0 or above 65535 are refused too.
    // So "abc", "-1" and "70000" all raise invalid_argument, which StartListener turns into "not a
    // port number".
    const auto value = platform::ParseProfileInteger(text);
    if (!value || *value < 0 || *value > 65535) {
        throw std::invalid_argument("'" + text + "' is not a valid integer value");
    }
    return static_cast<std::uint16_t>(*value);
}

SyslogReception::SyslogReception(SyslogMessageSink& sink, const PublishedSettings& settings)
    : settings_(settings),
      udp_(
          [&sink, &received = Counters().Received(Transport::kUdp)](
              std::string_view datagram, const std::string& sender, bool cut) {
              received.Add();
              sink.OnDatagram(datagram, sender, cut);
          },
          [&sink](BurstEvent event) { sink.OnBurst(event); },
          [this](const std::string& sender, std::size_t length) {
              // Count yields a value only when a line is due for this sender. udpBufferSize_ is
              // read here on the UDP listener's thread.
              if (const auto cut = cutDatagramsThrottle_.Count(sender)) {
                  LogCutDatagrams(sender, *cut, length, udpBufferSize_);
              }
          }),
      tcp_(
          [&sink, &received = Counters().Received(Transport::kTcp)](std::string_view message,
                                                                    const std::string& peer) {
              received.Add();
              sink.OnStreamMessage(message, peer);
          },
          [] {
              Counters().ReadFailures(Transport::kTcp).Add();
              LogConnectionError();
          },
          [](std::size_t open) { LogRefusedConnections("TCP", open); },
          [&sink](BurstEvent event) { sink.OnBurst(event); },
          TcpSyslogListener::kDefaultMaxConnections,
          [](const std::string& peer, const StreamLosses& losses) {
              LogCutMessages("TCP", peer, losses);
          },
          OpenPlainSession,
          [](int error, std::chrono::milliseconds pause) {
              // Every accept failure that makes the listener rest is counted, though only the
              // first of a run is logged.
              Counters().ListenerErrors(Transport::kTcp).Add();
              LogAcceptFailure("TCP", error, pause);
          }),
      tls_(
          [&sink, &received = Counters().Received(Transport::kTls)](std::string_view message,
                                                                    const std::string& peer) {
              received.Add();
              sink.OnStreamMessage(message, peer);
          },
          [] {
              Counters().ReadFailures(Transport::kTls).Add();
              LogConnectionError();
          },
          [](std::size_t open) { LogRefusedConnections("TLS", open); },
          [&sink](BurstEvent event) { sink.OnBurst(event); },
          [](const std::string& peer, const StreamLosses& losses) {
              LogCutMessages("TLS", peer, losses);
          },
          LogHandshakeFailure, TcpSyslogListener::kDefaultMaxConnections,
          [](int error, std::chrono::milliseconds pause) {
              Counters().ListenerErrors(Transport::kTls).Add();
              LogAcceptFailure("TLS", error, pause);
          }) {}

template <typename Activate>
std::string SyslogReception::StartListener(const char* protocol, const std::string& port,
                                           Activate activate) {
    // The catch order matters. std::system_error derives from std::runtime_error, so it is caught
    // first to get the system's text. E.g. a bad TCP port "abc" gives "TCP port 'abc': not a port
    // number". An empty result means the listener started.
    try {
        activate(PortSetting(port));
        return "";
    } catch (const std::invalid_argument&) {
        return std::string(protocol) + " port '" + port + "': not a port number";
    } catch (const std::system_error& error) {
        return std::string(protocol) + " port " + port + ": " + ReasonText(error);
    } catch (const std::runtime_error& error) {
        return std::string(protocol) + " port " + port + ": " + error.what();
    }
}

void SyslogReception::StartReceivers() {
    // The caps the process can keep: fitted to its open-file limit here rather than in the
    // settings, so that a save never writes lowered caps over the operator's.
    EngineSettings fitted = *settings_.Current();
    // Only the stream listeners hold connections, so only they need their caps fitted. A returned
    // text is logged as a warning.
    if (fitted.System.SysLogTCPEnable || fitted.System.SysLogTLSEnable) {
        if (const auto lowered = FitConnectionsToDescriptorLimit(fitted)) {
            WriteDiagnostic(*lowered, kLevelWarning);
        }
    }
    const EngineSettings::SystemSection& settings = fitted.System;
    std::vector<std::string> problems;
    // Only non-empty results are kept, so a listener that started adds nothing.
    const auto keep = [&problems](std::string problem) {
        if (!problem.empty()) {
            problems.push_back(std::move(problem));
        }
    };
    // A listener already running is left alone, so the schedule can call this again to retry only
    // the ones that failed.
    if (settings.SysLogUDPEnable && !udp_.Active()) {
        keep(StartListener("UDP", settings.SysLogPort, [&](std::uint16_t port) {
            // Set before Activate, while the UDP thread is not running, because the cut callback
            // reads it from that thread.
            udpBufferSize_ = static_cast<std::size_t>(settings.SysLogBufferSize);
            udp_.Activate(port, udpBufferSize_, settings.SysLogIPv6);
            WarnIpv4Only("UDP", udp_.DualStack(), settings.SysLogIPv6);
        }));
    }
    if (settings.SysLogTCPEnable && !tcp_.Active()) {
        keep(StartListener("TCP", settings.SysLogTCPPort, [&](std::uint16_t port) {
            // Set before Activate, so the accept thread it starts works with the new cap.
            tcp_.SetMaxConnections(static_cast<std::size_t>(settings.SysLogTCPMaxConnections));
            tcp_.Activate(port, std::chrono::milliseconds(settings.SysLogTCPTimeout),
                          MaxMessage(settings), settings.SysLogIPv6);
            WarnIpv4Only("TCP", tcp_.DualStack(), settings.SysLogIPv6);
        }));
    }
    if (settings.SysLogTLSEnable && !tls_.Active()) {
        keep(StartListener("TLS", settings.SysLogTLSPort, [&](std::uint16_t port) {
            tls_.SetMaxConnections(static_cast<std::size_t>(settings.SysLogTLSMaxConnections));
            // TLS reuses the TCP idle time-out; only the handshake has its own.
            tls_.Activate(port, std::chrono::milliseconds(settings.SysLogTCPTimeout),
                          MaxMessage(settings), TlsSettingsFrom(settings),
                          std::chrono::milliseconds(settings.SysLogTLSHandshakeTimeout),
                          settings.SysLogIPv6);
            WarnIpv4Only("TLS", tls_.DualStack(), settings.SysLogIPv6);
        }));
    }
    // A problem is logged only if the previous call did not log it. E.g. call 1 fails with "UDP
    // port 514: permission denied" and logs it; call 2 fails the same way and logs nothing.
    // Because logged_ is then replaced, a problem that goes away and comes back is logged again.
    for (const std::string& problem : problems) {
        if (std::find(logged_.begin(), logged_.end(), problem) == logged_.end()) {
            WriteDiagnostic(problem, kLevelError);
        }
    }
    logged_ = problems;
    problems_ = std::move(problems);
    // The start line is skipped only when no listener runs and there were problems, that is, when
    // every enabled listener failed. With nothing enabled, it is still written.
    if (udp_.Active() || tcp_.Active() || tls_.Active() || problems_.empty()) {
        WriteDiagnostic(catalogue::kReceptionStarts, kLevelInfo);
    }
}

void SyslogReception::StopReceivers() {
    // Cleared first so StartProblems reports nothing after a stop.
    problems_.clear();
    udp_.Deactivate();
    WriteDiagnostic(catalogue::kReceptionStops, kLevelInfo);
    tcp_.Deactivate();
    tls_.Deactivate();
}

std::string SyslogReception::ReloadCertificates() {
    // With no TLS listener running there is nothing to reload, and the empty result reads as
    // success.
    if (!tls_.Active()) {
        return {};
    }
    try {
        tls_.Reload(TlsSettingsFrom(settings_.Current()->System));
        WriteDiagnostic("TLS SysLog certificates reloaded.", kLevelInfo);
        return {};
    } catch (const std::runtime_error& error) {
        WriteDiagnostic(std::string("TLS SysLog certificates not reloaded: ") + error.what(),
                        kLevelError);
        return error.what();
    }
}

}  // namespace trevalon
