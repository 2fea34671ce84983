/*
 * Runs one SMSC session through the states idle, connected, opened and bound, every move made
 * under stateMutex_. Connect opens the socket; StartReceiving starts the receive thread and, when
 * enabled, the keep-alive thread. SendAndWait builds and sends a request under sendMutex_ and then
 * waits on a ReplyEvent, which Dispatch fills when a reply of the matching kind arrives; requests
 * from the peer are copied and answered on the owner queue. A lost link, an unanswered probe and
 * Disconnect all end in a single report to onDisconnected, posted to the owner queue.
 */
#include "engine/smpp/smsc_relay.h"

#include <cerrno>
#include <string>

#include "engine/smpp/receive_thread.h"

namespace trevalon {

// The socket object lives for the whole session and every Connect reuses it.
SmscRelay::SmscRelay() : connection_(std::make_shared<TcpClient>()) {
    // Opening clears the socket's cancel; a cancel that came before is raised again here, between
    // that and the connect's wait.
    connection_->onCreateHandle = [this](BaseSocket& socket) {
        if (cancelled_.load()) {
            socket.CancelBlockingCall();
        }
    };
}

SmscRelay::~SmscRelay() {
    Shutdown();
}

void SmscRelay::Shutdown() {
    // The guard lets both the most derived destructor and this base destructor call it; the second
    // call does nothing.
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    // The threads are flagged to end before the socket closes, then each is woken and joined.
    TerminateThreads();
    connection_->Close();
    StopKeepAlive();
    StopReceiveThread();
    responseEvent_.Release();
    // Runs what the threads posted last, among it the report of the connection's end.
    ownerQueue_.Stop();
}

RelayState SmscRelay::State() const {
    MutexLock lock(stateMutex_);
    return state_;
}

bool SmscRelay::Transition(RelayState from, RelayState to) {
    MutexLock lock(stateMutex_);
    if (state_ != from) {
        return false;
    }
    state_ = to;
    return true;
}

std::int32_t SmscRelay::Connect(const std::string& host, int port) {
    // Only an idle session connects, and a cancelled one refuses at once with EINTR.
    if (State() != RelayState::rsIdle) {
        return relay_result::kWrongState;
    }
    if (cancelled_.load()) {
        return EINTR;
    }
    // Threads left from a link that was given up (an unanswered probe) end with it.
    connection_->Close();
    StopKeepAlive();
    StopReceiveThread();
    // An empty local host and port 0 let the system choose the local end.
    connection_->SetLocalHost("");
    connection_->SetLocalPort("0");
    connection_->SetRemoteHost(host);
    connection_->SetRemotePort(std::to_string(port));
    connection_->SetBlockMode(SocketBlockMode::bmBlocking);
    connection_->SetConnectTimeOut(connectTimeOut_);
    // A cancel that lands after a successful open still counts as a failure, and the socket is
    // closed below.
    if (connection_->Open() && !cancelled_.load()) {
        return Transition(RelayState::rsIdle, RelayState::rsConnected) ? relay_result::kSuccess
                                                                       : relay_result::kWrongState;
    }
    const int error = LastSocketError();
    // A failed connect leaves no half-made socket behind for the next attempt.
    connection_->Close();
    // The socket's own error comes first; with none, a cancel gives EINTR and anything else EIO.
    if (error != 0) {
        return error;
    }
    return cancelled_.load() ? EINTR : EIO;
}

void SmscRelay::Cancel() {
    cancelled_.store(true);
    {
        // Only a connect waits on the socket while idle; once the link is up, the receive
        // thread's wait is left alone, so that the session ends as it always does.
        MutexLock lock(stateMutex_);
        if (state_ == RelayState::rsIdle) {
            connection_->CancelBlockingCall();
        }
    }
    // Wakes any request or probe that is waiting for its reply.
    responseEvent_.Release();
    keepAliveReplyEvent_.Release();
}

std::int32_t SmscRelay::StartReceiving() {
    // Only a connected session can be opened.
    if (!Transition(RelayState::rsConnected, RelayState::rsOpened)) {
        return relay_result::kWrongState;
    }
    // Threads left from an earlier open are joined before new ones start.
    StopKeepAlive();
    StopReceiveThread();
    {
        MutexLock lock(sendMutex_);
        outgoing_ = NewMessage();
        outgoing_->SetConnection(connection_);
    }
    // StopReceiveThread cancels the connection's blocking call; clearing it here keeps that cancel
    // from ending the new thread's first read.
    connection_->ClearCancel();
    auto receiver = std::make_unique<ReceiveThread>(*this, connection_);
    // The reference is taken before the move so the thread can be started outside threadsMutex_.
    ReceiveThread& started = *receiver;
    {
        MutexLock lock(threadsMutex_);
        receiveThread_ = std::move(receiver);
    }
    started.Start();
    if (KeepAlive()) {
        StartKeepAlive();
    }
    return relay_result::kSuccess;
}

std::int32_t SmscRelay::StopReceiving() {
    // The socket stays open and the state returns to connected, so the link can be opened again or
    // closed.
    if (State() != RelayState::rsBound) {
        return relay_result::kWrongState;
    }
    StopKeepAlive();
    StopReceiveThread();
    Transition(RelayState::rsBound, RelayState::rsConnected);
    return relay_result::kSuccess;
}

void SmscRelay::StartKeepAlive() {
    auto thread = std::make_unique<KeepAliveThread>(*this);
    KeepAliveThread& started = *thread;
    {
        MutexLock lock(threadsMutex_);
        keepAliveThread_ = std::move(thread);
    }
    started.Start();
}

void SmscRelay::StopKeepAlive() {
    // The thread is taken out under the lock but woken and joined outside it, because
    // KeepAliveExpired and TerminateThreads take threadsMutex_ as well.
    std::unique_ptr<KeepAliveThread> thread;
    {
        MutexLock lock(threadsMutex_);
        thread = std::move(keepAliveThread_);
    }
    if (thread) {
        thread->Terminate();
        // Sets the activity event and releases the probe's reply so the thread is not left waiting
        // on either.
        activityEvent_.Set();
        keepAliveReplyEvent_.Release();
        thread->WaitFor();
    }
}

void SmscRelay::StopReceiveThread() {
    std::unique_ptr<ReceiveThread> thread;
    {
        MutexLock lock(threadsMutex_);
        thread = std::move(receiveThread_);
    }
    if (thread) {
        thread->Terminate();
        // Cancelling the blocking read wakes the thread, so the join does not wait for data.
        thread->Connection()->CancelBlockingCall();
        thread->WaitFor();
    }
}

void SmscRelay::TerminateThreads() {
    // Only flags the threads and joins nothing, so it never waits on either of them.
    MutexLock lock(threadsMutex_);
    if (keepAliveThread_) {
        keepAliveThread_->Terminate();
    }
    if (receiveThread_) {
        receiveThread_->Terminate();
    }
}

void SmscRelay::SetKeepAlive(bool keepAlive) {
    keepAlive_.store(keepAlive);
    // Outside the opened state only the flag is stored; StartReceiving reads it later.
    if (State() != RelayState::rsOpened) {
        return;
    }
    bool running = false;
    {
        MutexLock lock(threadsMutex_);
        running = keepAliveThread_ != nullptr;
    }
    if (!keepAlive) {
        StopKeepAlive();
    } else if (!running) {
        StartKeepAlive();
    }
}

std::int32_t SmscRelay::Unbind() {
    // When not bound there is nothing to unbind, so it reports success without sending.
    if (State() != RelayState::rsBound) {
        return relay_result::kSuccess;
    }
    const std::int32_t result = SendUnbind();
    if (result != relay_result::kSuccess) {
        return result;
    }
    // The link may have been lost right after the answer; then there is nothing left to stop.
    const std::int32_t stopped = StopReceiving();
    return stopped == relay_result::kWrongState ? relay_result::kSuccess : stopped;
}

std::int32_t SmscRelay::Disconnect() {
    connection_->Close();
    StopKeepAlive();
    StopReceiveThread();
    // Usually the receive thread has reported the end of an open link by now; when it was told
    // to end before it noticed, the report is made here, once, as for an interrupted call.
    bool report = false;
    {
        MutexLock lock(stateMutex_);
        report = state_ != RelayState::rsIdle;
        state_ = RelayState::rsIdle;
    }
    if (report) {
        PostDisconnected(0);
    }
    return relay_result::kSuccess;
}

std::int32_t SmscRelay::SendAndWait(ReplyEvent& event,
                                    const std::function<void(SmscMessage&)>& build,
                                    const std::function<bool()>& mayProceed,
                                    std::string* messageId) {
    {
        // The lock covers only building and sending; the wait comes after it, so the owner thread
        // can answer peer requests in the meantime.
        MutexLock lock(sendMutex_);
        // Created here when a request comes before StartReceiving has made one.
        if (!outgoing_) {
            outgoing_ = NewMessage();
            outgoing_->SetConnection(connection_);
        }
        build(*outgoing_);
        if (mayProceed && !mayProceed()) {
            return relay_result::kWrongState;
        }
        event.Reset();
        // After the reset: a cancel either is seen here or releases the wait below.
        if (cancelled_.load()) {
            return relay_result::kNoReply;
        }
        SendPdu(*outgoing_);
    }
    return event.WaitReply(ResponseTimeOut(), messageId);
}

std::int32_t SmscRelay::SendEnquireLink() {
    // Probes wait on their own event, so a probe and a request can be outstanding at the same
    // time.
    return SendAndWait(keepAliveReplyEvent_,
                       [](SmscMessage& outgoing) { outgoing.BuildEnquireLink(); });
}

std::int32_t SmscRelay::SendUnbind() {
    return SendAndWait(responseEvent_, [](SmscMessage& outgoing) { outgoing.BuildUnbind(); });
}

void SmscRelay::SendPdu(const SmscMessage& message) {
    const auto& bytes = message.Bytes();
    // A message without a connection is not sent, but it still counts as activity.
    if (const auto& connection = message.Connection()) {
        connection->SendBuf(bytes.data(), static_cast<int>(bytes.size()), 0);
    }
    activityEvent_.Set();
}

void SmscRelay::Dispatch(SmscMessage& incoming) {
    switch (incoming.Classify()) {
        case PduKind::pkIncomingRequest: {
            // The handler runs later on the owner thread, so it gets its own copy instead of the
            // caller's message.
            std::shared_ptr<const SmscMessage> copy = incoming.Copy();
            ownerQueue_.Post([this, copy] { HandleRequest(*copy); });
            break;
        }
        case PduKind::pkSubmitReply:
            incoming.ParseSubmitResp();
            responseEvent_.SetReply(incoming.Status(), incoming.ReplyMessageId());
            break;
        case PduKind::pkBindReply:
            incoming.ParseBindResp();
            responseEvent_.SetReply(incoming.Status());
            break;
        case PduKind::pkUnbindReply:
            incoming.ParseUnbindResp();
            responseEvent_.SetReply(incoming.Status());
            break;
        case PduKind::pkKeepAliveReply:
            incoming.ParseEnquireLinkResp();
            keepAliveReplyEvent_.SetReply(incoming.Status());
            break;
        case PduKind::pkNegativeAcknowledgement:
            // generic_nack gives -3 and wakes both waits, since either outstanding request may be
            // the one refused.
            incoming.SetStatus(relay_result::kNegativeAcknowledgement);
            responseEvent_.SetReply(incoming.Status());
            keepAliveReplyEvent_.SetReply(incoming.Status());
            break;
        case PduKind::pkIgnored:
            break;
    }
}

void SmscRelay::HandleRequest(const SmscMessage& request) {
    // Probes are always answered; other requests only when HandleDeliver takes them, which the
    // base class never does.
    if (!request.IsKeepAliveProbe() && !HandleDeliver(request)) {
        return;
    }
    // The answer goes back on the connection the request came from and waits for nothing.
    const std::unique_ptr<SmscMessage> answer = NewMessage();
    answer->BuildResponse(request);
    // Sent under sendMutex_ so the answer cannot interleave with a request being sent.
    MutexLock lock(sendMutex_);
    SendPdu(*answer);
}

bool SmscRelay::HandleDeliver(const SmscMessage&) {
    return false;
}

void SmscRelay::ConnectionLost(int reason) {
    // Both events are released so pending requests return at once.
    connection_->Close();
    TerminateThreads();
    activityEvent_.Set();
    keepAliveReplyEvent_.Release();
    responseEvent_.Release();
    ReportDisconnect(reason);
}

// Only the receive thread is flagged; the socket stays open until the next Connect or Disconnect
// closes it.
void SmscRelay::KeepAliveExpired() {
    {
        MutexLock lock(threadsMutex_);
        if (receiveThread_) {
            receiveThread_->Terminate();
        }
    }
    ReportDisconnect(relay_result::kNoReply);
}

void SmscRelay::ReportDisconnect(int reason) {
    {
        MutexLock lock(stateMutex_);
        // Only an opened or bound session reports; moving to idle under the lock makes any second
        // report for the same link return here.
        if (state_ != RelayState::rsOpened && state_ != RelayState::rsBound) {
            return;
        }
        state_ = RelayState::rsIdle;
    }
    // A cancelled socket wait (EINTR) is reported as 0, the same as Disconnect's own report.
    PostDisconnected(reason == EINTR ? 0 : reason);
}

void SmscRelay::PostDisconnected(int reason) {
    // The handler runs on the owner queue and is looked up when it runs, not when it is posted.
    ownerQueue_.Post([this, reason] {
        if (onDisconnected) {
            onDisconnected(*this, reason);
        }
    });
}

}  // namespace trevalon
