#pragma once

// Which names a client certificate carries, and whether one of them is a permitted peer.

#include <string>
#include <vector>

struct x509_st;

namespace trevalon {

// The certificate's DNS names from subjectAltName; its subject CN only when it has none.
std::vector<std::string> CertificateNames(x509_st* certificate);

// Names compare without regard to case; a "*" as the whole left-most label of either name
// stands for exactly one label: "*.example.com" matches "host.example.com", not "a.b.example.com".
bool PeerNameMatches(const std::string& permitted, const std::string& certified);

}  // namespace trevalon
