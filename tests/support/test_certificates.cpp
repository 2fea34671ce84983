/*
 * Creates throwaway certificate authorities and certificates by running the openssl command-line
 * tool through RunCommand. The constructor makes two self-signed CAs, "ca" and "other-ca", each as
 * a key file and a PEM certificate in the folder. Issue then makes a new key and signing request,
 * and has the chosen CA sign the request with that CA's key. Issue therefore needs the files the
 * constructor wrote for the CA it names. Each openssl step throws on a non-zero exit, which stops
 * the steps after it.
 */
#include "tests/support/test_certificates.h"

#include <stdexcept>
#include <vector>

#include "platform/command_runner.h"

namespace trevalon::testing {
namespace {

// Arguments are taken by value so the program name can be put in front; arguments[1] is then the
// openssl subcommand, such as "req" or "x509", which the error message names.
void Openssl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "openssl");
    const platform::CommandResult result = platform::RunCommand(arguments);
    if (result.exitCode != 0) {
        throw std::runtime_error("openssl " + arguments[1] + " failed: " + result.output);
    }
}

// P-256 keys: quick to make and to shake hands with.
const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt",
                                          "ec_paramgen_curve:prime256v1", "-nodes"};

}  // namespace

TestCertificates::TestCertificates(std::string folder) : folder_(std::move(folder)) {
    // With -x509, req writes a self-signed certificate directly instead of a signing request.
    for (const std::string ca : {"ca", "other-ca"}) {
        std::vector<std::string> request = {"req", "-x509"};
        request.insert(request.end(), kNewKey.begin(), kNewKey.end());
        request.insert(request.end(), {"-keyout", folder_ + "/" + ca + ".key", "-out", CaFile(ca),
                                       "-days", "2", "-subj", "/CN=Test " + ca});
        Openssl(request);
    }
}

std::string TestCertificates::CaFile(const std::string& ca) const {
    return folder_ + "/" + ca + ".pem";
}

CertificateFiles TestCertificates::Issue(const std::string& name, const std::string& commonName,
                                         const std::string& ca, int days) const {
    const CertificateFiles files{folder_ + "/" + name + ".pem", folder_ + "/" + name + ".key"};
    // The .csr is only an intermediate file between the two openssl steps; it is left in the
    // folder.
    const std::string request = folder_ + "/" + name + ".csr";
    std::vector<std::string> make = {"req"};
    make.insert(make.end(), kNewKey.begin(), kNewKey.end());
    make.insert(make.end(), {"-keyout", files.key, "-out", request, "-subj", "/CN=" + commonName});
    Openssl(make);
    // -CAcreateserial creates the CA's serial number file when it is missing, so the first signing
    // with a CA does not fail for lack of one.
    Openssl({"x509", "-req", "-in", request, "-CA", CaFile(ca), "-CAkey",
             folder_ + "/" + ca + ".key", "-CAcreateserial", "-out", files.certificate, "-days",
             std::to_string(days)});
    return files;
}

}  // namespace trevalon::testing
