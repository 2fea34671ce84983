#include "engine/reception/syslog_reception.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <system_error>

#include "foundation/catalogue.h"
#include "foundation/diagnostic_log.h"
#include "platform/errno_text.h"
#include "platform/ini_file.h"

namespace trevalon {
namespace {

void LogConnectionError() {
    WriteDiagnostic(
        WithErrorText(catalogue::kPlaceTcpReceiver, catalogue::kTcpClosedWhileReceiving),
        kLevelError);
}

void LogRefusedConnections(std::size_t open) {
    WriteDiagnostic("TCP SysLog connections refused: " + std::to_string(open) +
                        " connections are open already.",
                    kLevelWarning);
}

// The system's text for a failed bind, as a sentence continues it: "permission denied".
std::string ReasonText(const std::system_error& error) {
    std::string text = platform::ErrnoText(error.code().value());
    if (!text.empty()) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

}  // namespace

std::uint16_t PortSetting(const std::string& text) {
    const auto value = platform::ParseProfileInteger(text);
    if (!value || *value < 0 || *value > 65535) {
        throw std::invalid_argument("'" + text + "' is not a valid integer value");
    }
    return static_cast<std::uint16_t>(*value);
}

SyslogReception::SyslogReception(SyslogMessageSink& sink, const PublishedSettings& settings)
    : settings_(settings),
      udp_([&sink](std::string_view datagram,
                   const std::string& sender) { sink.OnDatagram(datagram, sender); },
           [&sink](BurstEvent event) { sink.OnBurst(event); }),
      tcp_([&sink](std::string_view message,
                   const std::string& peer) { sink.OnStreamMessage(message, peer); },
           LogConnectionError, LogRefusedConnections,
           [&sink](BurstEvent event) { sink.OnBurst(event); }) {}

template <typename Activate>
std::string SyslogReception::StartListener(const char* protocol, const std::string& port,
                                           Activate activate) {
    try {
        activate(PortSetting(port));
        return "";
    } catch (const std::invalid_argument&) {
        return std::string(protocol) + " port '" + port + "': not a port number";
    } catch (const std::system_error& error) {
        return std::string(protocol) + " port " + port + ": " + ReasonText(error);
    }
}

void SyslogReception::StartReceivers() {
    const SettingsSnapshot current = settings_.Current();
    const EngineSettings::SystemSection& settings = current->System;
    std::vector<std::string> problems;
    const auto keep = [&problems](std::string problem) {
        if (!problem.empty()) {
            problems.push_back(std::move(problem));
        }
    };
    if (settings.SysLogUDPEnable && !udp_.Active()) {
        keep(StartListener("UDP", settings.SysLogPort, [&](std::uint16_t port) {
            udp_.Activate(port, static_cast<std::size_t>(settings.SysLogBufferSize));
        }));
    }
    if (settings.SysLogTCPEnable && !tcp_.Active()) {
        keep(StartListener("TCP", settings.SysLogTCPPort, [&](std::uint16_t port) {
            tcp_.Activate(port, std::chrono::milliseconds(settings.SysLogTCPTimeout));
        }));
    }
    for (const std::string& problem : problems) {
        if (std::find(logged_.begin(), logged_.end(), problem) == logged_.end()) {
            WriteDiagnostic(problem, kLevelError);
        }
    }
    logged_ = problems;
    problems_ = std::move(problems);
    if (udp_.Active() || tcp_.Active() || problems_.empty()) {
        WriteDiagnostic(catalogue::kReceptionStarts, kLevelInfo);
    }
}

void SyslogReception::StopReceivers() {
    problems_.clear();
    udp_.Deactivate();
    WriteDiagnostic(catalogue::kReceptionStops, kLevelInfo);
    tcp_.Deactivate();
}

}  // namespace trevalon
