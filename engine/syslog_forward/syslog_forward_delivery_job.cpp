/*
 * Sends one alarm to another syslog server over UDP. Execute builds the datagram from the job's
 * fields and the engine clock's local time. SendSyslogDatagram then checks the host and port,
 * resolves the host with getaddrinfo, opens a datagram socket of the first address's family and
 * sends once. Any exception thrown along the way becomes the job's "Error" result, with its reason
 * inside the detail. A send that does not throw sets the sent detail and tells the listeners.
 */
#include "engine/syslog_forward/syslog_forward_delivery_job.h"

#include <cerrno>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "engine/syslog_forward/syslog_forward_datagram.h"
#include "foundation/catalogue.h"

namespace trevalon {
namespace {

constexpr const char* kSentDetail = "[SysLog Alarm Sent Succeed]";
constexpr const char* kErrorDetail = "[SysLog Alarm Sent Error:";
constexpr int kHighestPort = 65535;

// The catalogue's connection reasons end with the bracket that closes a detail.
std::runtime_error ReasonFailure(std::string_view bracketed) {
    // The last character is cut, because Fail puts its own "]" after the reason and the detail
    // must end with a single bracket.
    return std::runtime_error(std::string(bracketed.substr(0, bracketed.size() - 1)));
}

// Turns an errno value into the system's message for it.
std::runtime_error SocketFailure(int error) {
    return std::runtime_error(std::system_category().message(error));
}

class AddressList {
  public:
    AddressList(const std::string& host, int port) {
        addrinfo hints{};
        // AF_UNSPEC lets the host resolve to IPv4 or IPv6 addresses; only the first address
        // returned is ever used.
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_DGRAM;
        // The port goes to getaddrinfo as a decimal service string; a nonzero result is
        // getaddrinfo's own error code, worded by gai_strerror.
        const int result = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list_);
        if (result != 0) {
            list_ = nullptr;
            throw std::runtime_error(gai_strerror(result));
        }
    }
    ~AddressList() { freeaddrinfo(list_); }
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;

    // A successful getaddrinfo returns at least one entry, so the first one is always there once
    // the constructor has returned.
    const addrinfo& First() const { return *list_; }

  private:
    addrinfo* list_ = nullptr;
};

class UdpSocket {
  public:
    // SOCK_CLOEXEC keeps the descriptor out of any program started by exec.
    explicit UdpSocket(int family) : descriptor_(socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        if (descriptor_ < 0) {
            throw SocketFailure(errno);
        }
    }
    // Closing a datagram socket cannot lose anything already sent; its error is of no use.
    ~UdpSocket() { close(descriptor_); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // The socket is not connected, so each send names its target; the kernel picks an ephemeral
    // source port, and a failed sendto throws errno's text.
    void SendTo(const std::string& datagram, const addrinfo& target) const {
        if (sendto(descriptor_, datagram.data(), datagram.size(), 0, target.ai_addr,
                   target.ai_addrlen) < 0) {
            throw SocketFailure(errno);
        }
    }

  private:
    int descriptor_;
};

}  // namespace

// kSysLogFailureTitle heads this job's failures; the job starts as an alarm delivery that reads as
// succeeded with "Sent" until Fail changes it.
SyslogForwardDeliveryJob::SyslogForwardDeliveryJob(std::string host, int port,
                                                   SyslogFacility facility, SyslogSeverity severity,
                                                   std::string text, std::string localIp)
    : DeliveryWorkItem(kSysLogFailureTitle, DeliveryKind::kAlarm, true, "Sent"),
      host_(std::move(host)),
      port_(port),
      facility_(facility),
      severity_(severity),
      text_(std::move(text)),
      localIp_(std::move(localIp)) {}

void SyslogForwardDeliveryJob::Execute() {
    try {
        const std::string datagram = SyslogForwardDatagram(
            facility_, severity_, ToLocalTime(EngineClock().Now()), localIp_, text_);
        SendSyslogDatagram(host_, port_, datagram);
        SetResultDetail(kSentDetail);
        Tell(DeliveryStep::kSent);
    } catch (const std::exception& error) {
        // A std::exception's text goes to the listeners through TellFailure and into the detail,
        // for example "[SysLog Alarm Sent Error:" + reason + "]".
        TellFailure(DeliveryStage::kSend, error.what());
        Fail(std::string(error.what()) + "]");
    } catch (...) {
        // Anything else thrown gives "[SysLog Alarm Sent Error:]": the detail carries no reason,
        // and TellFailure is not called.
        Fail("]");
    }
}

void SendSyslogDatagram(const std::string& host, int port, const std::string& datagram) {
    // The checks run in this order, so port 0 gets the "required" reason rather than the invalid
    // one; port 70000 gets kInvalidPort.
    if (host.empty()) {
        throw ReasonFailure(catalogue::kHostRequired);
    }
    if (port == 0) {
        throw ReasonFailure(catalogue::kPortRequired);
    }
    if (port < 0 || port > kHighestPort) {
        throw ReasonFailure(catalogue::kInvalidPort);
    }
    // Both objects free their resources on every way out, including when SendTo throws.
    const AddressList addresses(host, port);
    const UdpSocket socket(addresses.First().ai_family);
    socket.SendTo(datagram, addresses.First());
}

void SyslogForwardDeliveryJob::ReleaseTexts() {
    DeliveryWorkItem::ReleaseTexts();
    // Swapping with an empty string gives up the buffers as well as the contents; the port,
    // facility, severity and localIp_ stay as they are.
    std::string().swap(host_);
    std::string().swap(text_);
}

void SyslogForwardDeliveryJob::Fail(std::string_view reason) {
    // Marks the job failed and replaces the "Sent" result text set at construction.
    SetSucceeded(false);
    SetResultText("Error");
    SetResultDetail(kErrorDetail + std::string(reason));
}

std::unique_ptr<SyslogForwardDeliveryJob> MakeSyslogForwardDeliveryJob(
    const AlarmMethodSettings& settings, const std::string& facilityName,
    const std::string& severityName, const std::string& alarmText, const std::string& localIp) {
    // The facility and severity names are converted once, when the job is made, and the text gets
    // the colon rule before it is stored.
    return std::make_unique<SyslogForwardDeliveryJob>(
        settings.ip, settings.port, NameToFacility(facilityName), NameToSeverity(severityName),
        SyslogForwardText(alarmText), localIp);
}

}  // namespace trevalon
