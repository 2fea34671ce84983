#pragma once

// The widths of the columns of table syslog that a record's texts are stored in: a longer value
// would fail its row, so each is cut to fit beforehand (Utf8Prefix).

#include <cstddef>

namespace trevalon {

// In characters.
inline constexpr std::size_t kSyslogSourceWidth = 100;
inline constexpr std::size_t kSyslogNameWidth = 20;
// The receiving node's name, as long as a host name may be.
inline constexpr std::size_t kSyslogNodeWidth = 64;
// In bytes: the message column is a MEDIUMTEXT.
inline constexpr std::size_t kSyslogMessageBytes = 16777215;

}  // namespace trevalon
