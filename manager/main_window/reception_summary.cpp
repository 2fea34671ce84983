/*
 * Builds the status bar's listener text from the settings and the running reception, one entry per
 * protocol, joined by commas.
 */
#include "manager/main_window/reception_summary.h"

#include <QStringList>

namespace trevalon {
namespace {

QString Listener(const char* protocol, const std::string& configuredPort, std::uint16_t boundPort,
                 bool active) {
    // Port 0 asks for any free port: the bound one is what senders need.
    const QString port =
        active ? QString::number(boundPort) : QString::fromStdString(configuredPort);
    return QString("%1 %2 %3").arg(protocol, port, active ? "receiving" : "stopped");
}

}  // namespace

QString ReceptionSummary(const EngineSettings& settings, const SyslogReception& reception) {
    QStringList listeners;
    // A listener is listed when it is enabled in the settings or already running, so one still
    // running after being disabled shows too. For example, UDP enabled with port "0" and bound to
    // 51514 gives "UDP 51514 receiving".
    if (settings.System.SysLogUDPEnable || reception.UdpListenerActive()) {
        listeners << Listener("UDP", settings.System.SysLogPort, reception.UdpPort(),
                              reception.UdpListenerActive());
    }
    if (settings.System.SysLogTCPEnable || reception.TcpListenerActive()) {
        listeners << Listener("TCP", settings.System.SysLogTCPPort, reception.TcpPort(),
                              reception.TcpListenerActive());
    }
    if (settings.System.SysLogTLSEnable || reception.TlsListenerActive()) {
        listeners << Listener("TLS", settings.System.SysLogTLSPort, reception.TlsPort(),
                              reception.TlsListenerActive());
    }
    return listeners.isEmpty() ? QString("No listener enabled") : listeners.join(", ");
}

}  // namespace trevalon
