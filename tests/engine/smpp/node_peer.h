#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace trevalon::testing {

// One line the peer printed: its event and its fields.
struct PeerEvent {
    std::string Name;
    std::map<std::string, std::string> Fields;
};

// The npm smpp package run as an SMSC by node (tests/engine/smpp/peer/smsc.js). Construction
// fails the test when node or the installed package is missing; it never skips. It ends by itself
// after `lifetime`, should the test not end it.
class NodeSmsc {
  public:
    NodeSmsc(const std::string& systemId, const std::string& password,
             std::chrono::seconds lifetime = std::chrono::seconds(60));
    ~NodeSmsc();
    NodeSmsc(const NodeSmsc&) = delete;
    NodeSmsc& operator=(const NodeSmsc&) = delete;

    bool Started() const { return port_ > 0; }
    int Port() const { return port_; }
    // The next event the peer reports, within timeoutMs; an empty name when none came.
    PeerEvent Next(int timeoutMs = 10000);
    // A deliver_sm from `sourceAddr` to the session last bound as a receiver; its answer comes
    // as the event "DELIVER_RESP".
    void Deliver(const std::string& sourceAddr, int esmClass, const std::string& text);
    // Closes the connection of the session last bound as a receiver.
    void DropReceiver();

  private:
    std::string ReadLine(int timeoutMs);
    void Command(const std::string& line);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int port_ = 0;
    std::string pending_;
};

}  // namespace trevalon::testing
