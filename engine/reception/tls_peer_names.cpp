/*
 * Reads the DNS names a client certificate carries and compares them with permitted-peer patterns.
 * CertificateNames takes the subjectAltName DNS entries and falls back to every subject common
 * name only when there are none; PeerNameMatches compares without regard to case and lets a
 * leading "*." on either side stand for a single label.
 */
#include "engine/reception/tls_peer_names.h"

#include <strings.h>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace trevalon {
namespace {

// The copy goes by the ASN.1 length, so a name holding a NUL byte keeps it instead of being cut
// short there.
std::string AsText(const ASN1_STRING* value) {
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                       static_cast<std::size_t>(ASN1_STRING_length(value)));
}

// Sizes are compared first because strncasecmp looks at only a.size() bytes.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "*.rest" against "label.rest": the wildcard stands for one non-empty label.
bool WildcardMatches(const std::string& wildcard, const std::string& name) {
    // "*.example.com" against "host.example.com": dot is 4 and ".example.com" equals
    // ".example.com", a match; against "a.b.example.com" the compared parts differ; ".example.com"
    // has its dot at 0 and is refused.
    if (wildcard.rfind("*.", 0) != 0) {
        return false;
    }
    const std::size_t dot = name.find('.');
    return dot != std::string::npos && dot > 0 && SameText(wildcard.substr(1), name.substr(dot));
}

}  // namespace

// With no subjectAltName extension X509_get_ext_d2i returns null, sk_GENERAL_NAME_num gives -1 so
// the loop is skipped, and freeing null does nothing; IP and e-mail entries are ignored.
std::vector<std::string> CertificateNames(x509_st* certificate) {
    std::vector<std::string> names;
    auto* altNames = static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; i < sk_GENERAL_NAME_num(altNames); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(altNames, i);
        if (name->type == GEN_DNS) {
            names.push_back(AsText(name->d.dNSName));
        }
    }
    GENERAL_NAMES_free(altNames);
    if (!names.empty()) {
        return names;
    }
    const X509_NAME* subject = X509_get_subject_name(certificate);
    // Starting from -1 searches from the first entry, and each call resumes after `at`, so every
    // common name is collected until the search returns -1.
    for (int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1); at >= 0;
         at = X509_NAME_get_index_by_NID(subject, NID_commonName, at)) {
        names.push_back(AsText(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at))));
    }
    return names;
}

// Checking both directions lets either the permitted entry or the certificate name carry the
// wildcard; two wildcards match only when their text is equal.
bool PeerNameMatches(const std::string& permitted, const std::string& certified) {
    return SameText(permitted, certified) || WildcardMatches(permitted, certified) ||
           WildcardMatches(certified, permitted);
}

}  // namespace trevalon
