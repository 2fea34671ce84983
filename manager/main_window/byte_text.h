#pragma once

// Texts of any bytes as Qt's strings and back without loss: well-formed UTF-8 as its characters,
// any other byte b as the lone surrogate U+DC00+b, so that a syslog sender's stray byte copied
// from a list into a field is stored as it came.

#include <QString>

#include <string>
#include <string_view>

namespace trevalon {

QString ByteText(std::string_view bytes);
std::string TextBytes(const QString& text);

}  // namespace trevalon
