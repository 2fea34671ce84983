/*
 * Holds the endpoint strings of a socket and closes the socket whenever one of them actually
 * changes; BindLocal binds the handle to the local endpoint.
 */
#include "engine/smpp/ip_socket.h"

#include <cerrno>

#include <sys/socket.h>

#include "engine/smpp/socket_address.h"

namespace trevalon {

void IpSocket::SetLocalHost(const SocketHost& host) {
    Change(localHost_, host);
}
void IpSocket::SetLocalPort(const SocketPort& port) {
    Change(localPort_, port);
}
void IpSocket::SetRemoteHost(const SocketHost& host) {
    Change(remoteHost_, host);
}
void IpSocket::SetRemotePort(const SocketPort& port) {
    Change(remotePort_, port);
}

void IpSocket::Change(std::string& field, const std::string& value) {
    if (field == value) {
        return;
    }
    Close();
    field = value;
}

int IpSocket::BindLocal() {
    sockaddr_in address{};
    // An endpoint that cannot be turned into an address reports EADDRNOTAVAIL through the same
    // CheckResult path as a failed bind.
    if (!MakeSocketAddress(localHost_, localPort_, address)) {
        errno = EADDRNOTAVAIL;
        return CheckResult(-1);
    }
    return CheckResult(WithHandle([&](int handle) {
        return ::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }));
}

}  // namespace trevalon
