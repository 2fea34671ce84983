/*
 * Reads the first certificate of a PEM file with OpenSSL and returns when it stops being valid.
 * Failing to open, parse or convert each yields none, and the unique_ptr deleters close the file
 * and free the certificate on every path.
 */
#include "engine/reception/certificate_expiry.h"

#include <cstdio>
#include <ctime>
#include <memory>

#include <openssl/pem.h>
#include <openssl/x509.h>

namespace trevalon {

std::optional<TimePoint> CertificateNotAfter(const std::string& pemPath) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(pemPath.c_str(), "r"),
                                                               &std::fclose);
    if (!file) {
        return std::nullopt;
    }
    const std::unique_ptr<X509, void (*)(X509*)> certificate(
        PEM_read_X509(file.get(), nullptr, nullptr, nullptr), &X509_free);
    std::tm expiry{};
    if (!certificate || ASN1_TIME_to_tm(X509_get0_notAfter(certificate.get()), &expiry) != 1) {
        return std::nullopt;
    }
    // ASN1_TIME_to_tm yields UTC fields, so timegm converts them without applying the local time
    // zone.
    return std::chrono::system_clock::from_time_t(timegm(&expiry));
}

}  // namespace trevalon
