#pragma once

// A TCP socket with local and remote endpoints, the base of the SMPP client and test server.

#include <string>

#include "engine/smpp/base_socket.h"

namespace trevalon {

using SocketHost = std::string;
// A decimal number or a service name.
using SocketPort = std::string;

// A socket with local and remote endpoints. Changing an endpoint closes the socket.
class IpSocket : public BaseSocket {
  public:
    const SocketHost& LocalHost() const { return localHost_; }
    const SocketPort& LocalPort() const { return localPort_; }
    const SocketHost& RemoteHost() const { return remoteHost_; }
    const SocketPort& RemotePort() const { return remotePort_; }
    void SetLocalHost(const SocketHost& host);
    void SetLocalPort(const SocketPort& port);
    void SetRemoteHost(const SocketHost& host);
    void SetRemotePort(const SocketPort& port);

  protected:
    // Binds the handle to LocalHost:LocalPort; the result of the bind call.
    int BindLocal();

  private:
    void Change(std::string& field, const std::string& value);

    SocketHost localHost_;
    SocketPort localPort_ = "0";
    SocketHost remoteHost_;
    SocketPort remotePort_ = "0";
};

}  // namespace trevalon
