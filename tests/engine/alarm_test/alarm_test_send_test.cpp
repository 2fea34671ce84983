#include <gtest/gtest.h>

#include "engine/alarm_test/alarm_test_send.h"

namespace trevalon {
namespace {

// The HTTP test puts the port beside the host, wherever the URL's path and query go on, unless
// the URL names a port of its own.
TEST(AlarmTestUrl, PutsThePortAfterTheHost) {
    const struct {
        const char* url;
        const char* port;
        const char* requested;
    } urls[] = {
        {"gw", "8080", "http://gw:8080"},
        {"gw/send?to=$MSISDN#top", "8080", "http://gw:8080/send?to=$MSISDN#top"},
        {"HTTP://user:pw@gw?x=1", "81", "HTTP://user:pw@gw:81?x=1"},
        {"http://[::1]/x", "81", "http://[::1]:81/x"},
        {"http://gw:9000/x", "8080", "http://gw:9000/x"},
        {"gw/x", "", "http://gw/x"},
    };
    for (const auto& url : urls) {
        EXPECT_EQ(TestUrl(url.url, url.port), url.requested) << url.url;
    }
}

}  // namespace
}  // namespace trevalon
