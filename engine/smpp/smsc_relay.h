#pragma once

// One connection to an SMSC, whatever its protocol: requests, replies and the threads.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/smpp/manual_reset_event.h"
#include "engine/smpp/reply_event.h"
#include "engine/smpp/smsc_message.h"
#include "engine/smpp/tcp_client.h"
#include "foundation/ordered_worker.h"
#include "foundation/thread_annotations.h"

namespace trevalon {

class ReceiveThread;
class KeepAliveThread;
class SmscRelay;

enum class RelayState { rsIdle, rsConnected, rsOpened, rsBound };

using DisconnectedEvent = std::function<void(SmscRelay& sender, int reason)>;

namespace relay_result {
inline constexpr std::int32_t kSuccess = 0;
inline constexpr std::int32_t kNoReply = -1;
inline constexpr std::int32_t kWrongState = -2;
inline constexpr std::int32_t kNegativeAcknowledgement = -3;
}  // namespace relay_result

// One connection to an SMSC: connect, open (receive thread and keep-alive thread), request and
// wait, dispatch of what arrives, and the report of a lost connection.
//
// Operations return 0 for success, -1 when no reply came within ResponseTimeOut (or the
// connection was lost while waiting), -2 when the state does not allow the operation, -3 for a
// negative acknowledgement, else the peer's command status (for Connect, the socket error).
//
// The caller runs Connect, the protocol operations and Disconnect one at a time. Requests from
// the peer, and the report of a lost connection (onDisconnected), are handled on the session's
// own owner thread. Every thread the session starts ends and is joined by Disconnect or, at the
// latest, by the destructor. Handlers must not destroy the session.
class SmscRelay {
  public:
    virtual ~SmscRelay();
    SmscRelay(const SmscRelay&) = delete;
    SmscRelay& operator=(const SmscRelay&) = delete;

    std::int32_t Connect(const std::string& host, int port);
    std::int32_t Unbind();
    std::int32_t Disconnect();

    RelayState State() const;
    bool KeepAlive() const { return keepAlive_.load(); }
    void SetKeepAlive(bool keepAlive);
    std::int32_t KeepAliveInterval() const { return keepAliveInterval_.load(); }
    void SetKeepAliveInterval(std::int32_t milliseconds) { keepAliveInterval_.store(milliseconds); }
    std::int32_t ResponseTimeOut() const { return responseTimeOut_.load(); }
    void SetResponseTimeOut(std::int32_t milliseconds) { responseTimeOut_.store(milliseconds); }
    // How long Connect may wait for the peer; 0 or less: as long as the system does.
    void SetConnectTimeOut(std::int32_t milliseconds) { connectTimeOut_ = milliseconds; }
    // Any thread: a connect or a wait for a reply under way ends at once, and so does every later
    // one, for the life of the session: Connect gives EINTR, as a cancelled socket wait does, and
    // a request -1.
    void Cancel();

    // Assigned before Connect.
    DisconnectedEvent onDisconnected;

  protected:
    SmscRelay();

    virtual std::unique_ptr<SmscMessage> NewMessage() const = 0;
    // A message from the peer; true when it was taken and is to be answered.
    virtual bool HandleDeliver(const SmscMessage& request);

    std::int32_t StartReceiving();
    std::int32_t StopReceiving();
    // Moves the state on only from `from`; false when the state was another.
    bool Transition(RelayState from, RelayState to);

    // Builds into the outgoing PDU and sends it, then waits for `event`. The outgoing PDU is
    // shared by the caller, the keep-alive thread and the owner thread, so building and
    // sending happen under one lock; `mayProceed` (checked under that lock, after building)
    // can still refuse with -2.
    std::int32_t SendAndWait(ReplyEvent& event,
                             const std::function<void(SmscMessage& outgoing)>& build,
                             const std::function<bool()>& mayProceed = {},
                             std::string* messageId = nullptr);

    // Ends every thread and the owner queue; the most derived destructor calls it first.
    void Shutdown();

    ReplyEvent& ResponseEvent() { return responseEvent_; }

  private:
    friend class ReceiveThread;
    friend class KeepAliveThread;

    std::int32_t SendEnquireLink();
    std::int32_t SendUnbind();
    // Sends on the connection; PDUs go out one at a time.
    void SendPdu(const SmscMessage& message) REQUIRES(sendMutex_);
    void Dispatch(SmscMessage& incoming);
    void HandleRequest(const SmscMessage& request);
    void ConnectionLost(int reason);
    void KeepAliveExpired();
    void ReportDisconnect(int reason);
    void PostDisconnected(int reason);

    void StartKeepAlive();
    void StopKeepAlive();
    void StopReceiveThread();
    void TerminateThreads();

    std::shared_ptr<TcpClient> connection_;
    std::int32_t connectTimeOut_ = 0;
    Mutex sendMutex_;
    std::unique_ptr<SmscMessage> outgoing_ GUARDED_BY(sendMutex_);

    mutable Mutex stateMutex_;
    RelayState state_ GUARDED_BY(stateMutex_) = RelayState::rsIdle;

    Mutex threadsMutex_;
    std::unique_ptr<ReceiveThread> receiveThread_ GUARDED_BY(threadsMutex_);
    std::unique_ptr<KeepAliveThread> keepAliveThread_ GUARDED_BY(threadsMutex_);

    ReplyEvent keepAliveReplyEvent_;
    ReplyEvent responseEvent_;
    ManualResetEvent activityEvent_;

    std::atomic<bool> keepAlive_{true};
    std::atomic<std::int32_t> keepAliveInterval_{10000};
    std::atomic<std::int32_t> responseTimeOut_{10000};

    OrderedWorker ownerQueue_;
    bool shutDown_ = false;
    std::atomic<bool> cancelled_{false};
};

}  // namespace trevalon
