#pragma once

// The TAG in front of a syslog message's text ("sshd[231]:", "su:"), which the stored content
// leaves out.

#include <cstddef>
#include <string_view>

namespace trevalon {

// The length of the TAG with its colon at the start of `message`, 0 when it has none. A TAG is a
// word of at most 32 characters without blanks, directly followed by ":" or by "[pid]:"; a word of
// digits and time separators ("22", "2026-10-11T22") is a piece of a time, never a TAG. Nor is a
// word that begins with "%": a network device's message code ("%LINK-3-UPDOWN:"), which is what
// operators look for and match rules on, so it stays in the content.
std::size_t TagLength(std::string_view message);

}  // namespace trevalon
