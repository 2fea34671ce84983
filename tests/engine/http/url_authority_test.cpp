/*
 * Table-driven check of UrlAuthorityOf: each URL's authority must match the expected text both
 * with its port (hostAndPort) and without it (host), and a failure prints the URL.
 */
#include "engine/http/url_authority.h"

#include <gtest/gtest.h>

namespace trevalon {
namespace {

TEST(UrlAuthority, ReadsHostAndPortFromTheTextAsWritten) {
    const struct {
        const char* url;
        const char* hostAndPort;
        const char* host;
    } cases[] = {
        {"https://hooks.example.test/services/T0", "hooks.example.test", "hooks.example.test"},
        {"https://bot:pw@hooks.example.test:8443/s?x=1", "hooks.example.test:8443",
         "hooks.example.test"},
        {"http://[::1]:8080/send", "[::1]:8080", "[::1]"},
        {"http://u@[fe80::1%25eth0]/send", "[fe80::1%25eth0]", "[fe80::1%25eth0]"},
        {"sms.example.test:8080/send?to=1", "sms.example.test:8080", "sms.example.test"},
        {"http://a@b@gw:1/send", "gw:1", "gw"},
        {"http://gw?to=a@b", "gw", "gw"},
        {"http://gw#a@b", "gw", "gw"},
        {"http:///send", "", ""},
        {"http://[::1/send", "[::1", ""},
        {"", "", ""},
    };
    // The cases show the rules. Userinfo is dropped up to the last "@" before the path, and an "@"
    // after "?" or "#" is not userinfo. Brackets keep an IPv6 host whole. A URL without a scheme
    // still works. An unclosed bracket leaves host empty while hostAndPort keeps the text.
    for (const auto& [url, hostAndPort, host] : cases) {
        const UrlAuthority read = UrlAuthorityOf(url);
        EXPECT_EQ(read.hostAndPort, hostAndPort) << url;
        EXPECT_EQ(read.host, host) << url;
    }
}

}  // namespace
}  // namespace trevalon
