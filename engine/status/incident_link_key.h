#pragma once

// The installation's key that signs incident links: 32 random bytes in a file only the service's
// user may read, made at first use.

#include <string>

namespace trevalon {

// The key in the file at `path`, made with mode 0600 when there is none. Raises
// std::runtime_error when it can be neither read nor made, or is not a key; the error never
// holds the key.
std::string LoadOrCreateLinkKey(const std::string& path);

}  // namespace trevalon
