/*
 * Plays the SMSC side of one SMPP connection from a script the test supplies, and builds raw PDUs
 * for it to send. ScriptedSmsc listens on construction, Run accepts one client on a worker thread
 * and hands the script an SmscConnection, and Finish joins that thread. SmscConnection rebuilds
 * whole PDUs from the stream in pending_ using the length at the front of each header, and each of
 * its waits ends at a deadline.
 */
#include "tests/engine/smpp/scripted_smsc.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback_ports.h"

namespace trevalon::testing {

namespace {

// Writes big-endian, so 0x12345678 becomes 12 34 56 78.
void PutDWord(Bytes& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 24);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 16);
    bytes[at + 2] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 3] = static_cast<std::uint8_t>(value);
}

std::uint32_t GetDWord(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 |
           static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

}  // namespace

Bytes MakePdu(std::uint32_t commandId, std::uint32_t status, std::uint32_t sequence,
              const Bytes& body) {
    // Four 4-byte header fields come first: length, command id, status and sequence. A 3-byte body
    // gives command_length 19.
    Bytes bytes(16 + body.size(), 0);
    PutDWord(bytes, 0, static_cast<std::uint32_t>(bytes.size()));
    PutDWord(bytes, 4, commandId);
    PutDWord(bytes, 8, status);
    PutDWord(bytes, 12, sequence);
    std::copy(body.begin(), body.end(), bytes.begin() + 16);
    return bytes;
}

Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Appends the terminating zero byte, so "ab" gives three bytes.
Bytes CString(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

SmscConnection::~SmscConnection() {
    Close();
}

void SmscConnection::Close() {
    if (handle_ >= 0) {
        ::close(handle_);
        handle_ = -1;
    }
}

// Reads until pending_ holds at least wanted bytes, under one deadline for all reads; it returns
// false on timeout, error or close and keeps whatever arrived.
bool SmscConnection::Fill(std::size_t wanted, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pending_.size() < wanted) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{handle_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        std::uint8_t chunk[4096];
        const auto received = ::recv(handle_, chunk, sizeof chunk, 0);
        if (received <= 0) {
            return false;
        }
        pending_.insert(pending_.end(), chunk, chunk + received);
    }
    return true;
}

std::optional<SmppPdu> SmscConnection::ReadPdu(int timeoutMs) {
    if (handle_ < 0 || !Fill(16, timeoutMs)) {
        return std::nullopt;
    }
    // The length is read before anything is removed; one under 16 cannot cover the header and
    // yields no PDU.
    const std::uint32_t length = GetDWord(pending_, 0);
    if (length < 16 || !Fill(length, timeoutMs)) {
        return std::nullopt;
    }
    SmppPdu pdu;
    pdu.raw.assign(pending_.begin(), pending_.begin() + length);
    // Bytes past this PDU stay in pending_ for the next call.
    pending_.erase(pending_.begin(), pending_.begin() + length);
    pdu.commandId = GetDWord(pdu.raw, 4);
    pdu.commandStatus = GetDWord(pdu.raw, 8);
    pdu.sequenceNumber = GetDWord(pdu.raw, 12);
    return pdu;
}

void SmscConnection::Send(const Bytes& bytes) {
    // MSG_NOSIGNAL turns a send to a closed client into an error return instead of SIGPIPE; the
    // failure is recorded and the script goes on.
    if (::send(handle_, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(bytes.size())) {
        ADD_FAILURE() << "the scripted SMSC could not send: errno " << errno;
    }
}

bool SmscConnection::WaitClosed(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{handle_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        std::uint8_t chunk[4096];
        // Data is thrown away; only recv returning 0 or an error counts as closed.
        const auto received = ::recv(handle_, chunk, sizeof chunk, 0);
        if (received <= 0) {
            return true;
        }
    }
}

ScriptedSmsc::ScriptedSmsc() {
    listener_ = BindLoopbackSocket(SOCK_STREAM, port_);
    if (::listen(listener_, 5) != 0) {
        ADD_FAILURE() << "cannot listen: errno " << errno;
    }
}

ScriptedSmsc::~ScriptedSmsc() {
    // The script thread is joined before the listener is closed, since the thread polls and
    // accepts on it.
    Finish();
    ::close(listener_);
}

void ScriptedSmsc::Run(Script script) {
    thread_ = std::thread([this, script = std::move(script)] {
        pollfd wait{listener_, POLLIN, 0};
        // Waits at most 10 s for a client; the connection closes its socket when the script
        // returns.
        if (::poll(&wait, 1, 10000) <= 0) {
            ADD_FAILURE() << "no client connected to the scripted SMSC";
            return;
        }
        SmscConnection connection(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
        script(connection);
    });
}

void ScriptedSmsc::Finish() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

int UnusedPort() {
    return FreeLoopbackPorts(SOCK_STREAM, 1).front();
}

}  // namespace trevalon::testing
