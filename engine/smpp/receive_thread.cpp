#include "engine/smpp/receive_thread.h"

#include <cerrno>

#include "engine/smpp/smsc_relay.h"

namespace trevalon {

ReceiveThread::ReceiveThread(SmscRelay& relay, std::shared_ptr<TcpClient> connection)
    : relay_(relay), connection_(std::move(connection)), incoming_(relay.NewMessage()) {}

ReceiveThread::~ReceiveThread() {
    WaitFor();
}

void ReceiveThread::Execute() {
    TcpClient& connection = *connection_;
    while (!Terminated()) {
        if (connection.BytesRead() == 0 && !connection.WaitForData(-1)) {
            // Closed on this side while waiting: an interrupted call, whatever the wait saw.
            Ended(connection.Active() ? LastSocketError() : EINTR);
            return;
        }
        if (Terminated()) {
            return;
        }
        switch (incoming_->ExtractFrom(connection.Buffer())) {
            case ExtractResult::erComplete:
                incoming_->SetConnection(connection_);
                relay_.Dispatch(*incoming_);
                break;
            case ExtractResult::erInvalid:
                Ended(EPROTO);
                return;
            case ExtractResult::erIncomplete:
                // The peer closing or failing in the middle of a PDU ends the connection too.
                if (connection.ReadData() <= 0) {
                    Ended(connection.Active() ? LastSocketError() : EINTR);
                    return;
                }
                break;
        }
    }
}

void ReceiveThread::Ended(int reason) {
    if (Terminated()) {
        return;
    }
    relay_.ConnectionLost(reason);
}

KeepAliveThread::~KeepAliveThread() {
    WaitFor();
}

void KeepAliveThread::Execute() {
    while (!Terminated()) {
        relay_.activityEvent_.Reset();
        if (relay_.activityEvent_.WaitFor(relay_.KeepAliveInterval())) {
            continue;
        }
        if (Terminated()) {
            return;
        }
        const std::int32_t result = relay_.SendEnquireLink();
        // A wait released because the session stops or the connection was lost is no expiry.
        if (Terminated()) {
            return;
        }
        if (result == relay_result::kNoReply) {
            Terminate();
            relay_.KeepAliveExpired();
        }
    }
}

}  // namespace trevalon
