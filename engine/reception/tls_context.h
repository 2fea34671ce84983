#pragma once

// The server side of syslog over TLS as read from the settings: certificate, key, the CAs and
// the checks a client certificate must pass.

#include <memory>
#include <string>
#include <vector>

#include "foundation/engine_settings.h"

struct ssl_ctx_st;

namespace trevalon {

enum class ClientAuth { kOff, kOptional, kRequire };

struct TlsSettings {
    std::string certificateFile;
    std::string keyFile;
    std::string caFile;
    ClientAuth clientAuth = ClientAuth::kOff;
    std::vector<std::string> permittedPeers;
};

// "off" and "optional" as written, case aside; anything else requires a certificate, so a
// mistyped value never lets unknown clients in.
TlsSettings TlsSettingsFrom(const EngineSettings::SystemSection& system);

// One loaded set of files, TLS 1.2 and 1.3 only. Connections hold it for as long as they run,
// so a reload replaces it for new connections without touching running ones.
class TlsServerContext {
  public:
    // Raises std::runtime_error naming the file and OpenSSL's reason when it cannot be loaded,
    // and when permitted peers are set with client authentication off.
    explicit TlsServerContext(const TlsSettings& settings);
    ~TlsServerContext();
    TlsServerContext(const TlsServerContext&) = delete;
    TlsServerContext& operator=(const TlsServerContext&) = delete;

    ssl_ctx_st* Native() const { return context_; }
    const std::vector<std::string>& PermittedPeers() const { return permittedPeers_; }

  private:
    ssl_ctx_st* context_ = nullptr;
    std::vector<std::string> permittedPeers_;
};

// OpenSSL's reasons for the last failure on this thread, joined, and the queue emptied.
std::string OpenSslErrors();

}  // namespace trevalon
