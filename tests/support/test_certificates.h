#pragma once

// Certificates for TLS tests, made by the openssl program in a folder the caller owns: two CAs,
// "ca" and "other-ca", and whatever the test issues with them.

#include <string>

namespace trevalon::testing {

struct CertificateFiles {
    std::string certificate;
    std::string key;
};

class TestCertificates {
  public:
    // Makes both CAs. Raises std::runtime_error with openssl's output when it fails.
    explicit TestCertificates(std::string folder);

    std::string CaFile(const std::string& ca = "ca") const;
    // A certificate for `commonName` in files named after `name`, signed by `ca`, valid for
    // `days` from now; a negative number of days makes it expired already.
    CertificateFiles Issue(const std::string& name, const std::string& commonName,
                           const std::string& ca = "ca", int days = 2) const;

  private:
    std::string folder_;
};

}  // namespace trevalon::testing
