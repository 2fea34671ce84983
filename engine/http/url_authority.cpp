/*
 * Slices the authority out of a URL by plain text search, without validating or decoding; both
 * results view the given text.
 */
#include "engine/http/url_authority.h"

namespace trevalon {

UrlAuthority UrlAuthorityOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        rest = rest.substr(at + 1);
    }
    if (rest.starts_with('[')) {
        const std::size_t closed = rest.find(']');
        return {rest,
                closed == std::string_view::npos ? std::string_view() : rest.substr(0, closed + 1)};
    }
    // e.g. "example.org:80/" gives "example.org:80" and host "example.org".
    return {rest, rest.substr(0, rest.find(':'))};
}

}  // namespace trevalon
