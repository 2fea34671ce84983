#pragma once

// When the first certificate of a PEM file stops being valid, for the warnings before it does.

#include <optional>
#include <string>

#include "foundation/clock.h"

namespace trevalon {

// None when the file cannot be read or holds no certificate.
std::optional<TimePoint> CertificateNotAfter(const std::string& pemPath);

}  // namespace trevalon
