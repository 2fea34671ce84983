#pragma once

// The TLS server side of one accepted connection: the handshake, the client's certificate
// checks, then the decrypted stream.

#include <chrono>
#include <memory>
#include <string>

#include "engine/reception/stream_session.h"
#include "engine/reception/tls_context.h"

namespace trevalon {

// Runs the handshake on the non-blocking socket `fd` within `timeout`, ending early when
// `stopFd` is signalled. The session keeps `context` for its lifetime. Nothing, and the reason
// in `failure`, when the handshake or the permitted-peer check fails; `failure` stays empty
// when it was the stop that ended the wait.
std::unique_ptr<StreamSession> OpenTlsSession(std::shared_ptr<const TlsServerContext> context,
                                              int fd, int stopFd, std::chrono::milliseconds timeout,
                                              std::string& failure);

}  // namespace trevalon
