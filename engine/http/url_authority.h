#pragma once

// Where a URL points, read from its text as written: for the checks before sending and for the
// texts that name a target.

#include <string_view>

namespace trevalon {

// Views into the URL read.
struct UrlAuthority {
    // What stands after "scheme://" (from the start when there is none) up to the first '/', '?'
    // or '#', without user information (up to the last '@'): "host:port".
    std::string_view hostAndPort;
    // Of it, the host without the port; an IPv6 address with its brackets, and empty when its
    // bracket is not closed.
    std::string_view host;
};

UrlAuthority UrlAuthorityOf(std::string_view url);

}  // namespace trevalon
