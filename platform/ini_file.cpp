/*
 * Keeps an INI file as its list of lines and edits them in place, so comments, blank lines and
 * unknown entries survive a save. The constructor reads the whole file into lines_ without line
 * ends and notes whether it used CR LF. Lookups find the first matching section header, then the
 * first matching key before the next header. Writes replace that key's line or insert a new one.
 * Save joins lines_ with the recorded line end and swaps the result in through a temporary file,
 * and nothing reaches the disk before it.
 */
#include "platform/ini_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_append.h"

namespace trevalon::platform {
namespace {

// Strips spaces and tabs only, so "  a b \t" gives "a b" and an all-blank line gives an empty
// view.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Folds ASCII letters char by char after the lengths match, so "Port" matches "PORT" but not "Port
// ".
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "[name]" → name; nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    const auto close = line.find(']');
    // A header without ']' takes the rest of the line as its name, so "[main" names main, and text
    // after ']' is dropped.
    return Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyValue> SplitKeyValue(std::string_view line) {
    const auto trimmed = Trim(line);
    // Blank lines and lines starting with ';' never match a key.
    if (trimmed.empty() || trimmed.front() == ';') {
        return std::nullopt;
    }
    // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c"; a line without '='
    // is not an entry.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return KeyValue{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

std::string_view Unquoted(std::string_view value) {
    // Only one pair of matching quotes of either kind goes, so "x" loses its quotes but "x' and a
    // lone quote stay as they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

std::optional<int> ParseProfileInteger(std::string_view text) {
    // from_chars takes a leading '-' but not '+', so the plus sign is dropped here.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only a whole match counts: "+42" gives 42, while "12abc", "" and a number outside int's
    // range give nullopt.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is not an error: existed_ stays false and lines_ empty, so every read
        // gives its fallback.
        if (errno == ENOENT) {
            return;
        }
        throw std::system_error(errno, std::generic_category(), path_);
    }
    existed_ = true;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried; errno is saved before close, which may change
        // it.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            const int error = errno;
            close(fd);
            throw std::system_error(error, std::generic_category(), path_);
        }
        if (count == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    close(fd);
    // A single CR LF anywhere makes Save end every line with CR LF.
    crlf_ = text.find("\r\n") != std::string::npos;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        // getline splits on LF only, so the CR of a CR LF end is stripped here; a last line
        // without any line end is kept too.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines_.push_back(std::move(line));
    }
}

std::optional<std::size_t> IniFile::FindSectionLine(std::string_view section) const {
    // The first matching header wins, so keys under a later header of the same name are never
    // seen.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i]);
        if (name && SameIgnoringCase(*name, section)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> IniFile::FindKeyLine(std::size_t sectionLine,
                                                std::string_view key) const {
    for (std::size_t i = sectionLine + 1; i < lines_.size() && !SectionName(lines_[i]); ++i) {
        const auto pair = SplitKeyValue(lines_[i]);
        if (pair && SameIgnoringCase(pair->key, key)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
    const auto sectionLine = FindSectionLine(section);
    if (!sectionLine) {
        return std::nullopt;
    }
    const auto keyLine = FindKeyLine(*sectionLine, key);
    if (!keyLine) {
        return std::nullopt;
    }
    return std::string(Unquoted(SplitKeyValue(lines_[*keyLine])->value));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    auto value = Find(section, key);
    return value ? *value : std::string(fallback);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int fallback) const {
    const auto value = Find(section, key);
    if (!value) {
        return fallback;
    }
    // A value that is present but not an integer also gives the fallback.
    return ParseProfileInteger(*value).value_or(fallback);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    // For example "2" reads true, "0" false, and "yes" the fallback.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // A written line is key=value with the key's case as given and no quotes; a replaced line
    // loses its old spacing.
    std::string line = std::string(key) + "=" + std::string(value);
    auto sectionLine = FindSectionLine(section);
    // A missing section is appended at the end of the file, header first, then the entry.
    if (!sectionLine) {
        std::string header = "[";
        header.append(section).append("]");
        lines_.push_back(std::move(header));
        lines_.push_back(std::move(line));
        return;
    }
    if (const auto keyLine = FindKeyLine(*sectionLine, key)) {
        lines_[*keyLine] = std::move(line);
        return;
    }
    // After the section's last key, before any blank lines that separate it from the next one.
    std::size_t insertAt = *sectionLine + 1;
    // Example: with "[a]", "x=1", "", "[b]", insertAt moves to 2 after "x=1", stays there past the
    // blank line, and the scan stops at "[b]".
    for (std::size_t i = insertAt; i < lines_.size() && !SectionName(lines_[i]); ++i) {
        if (!Trim(lines_[i]).empty()) {
            insertAt = i + 1;
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::Save() const {
    std::string text;
    for (const auto& line : lines_) {
        text += line;
        // Every line gets a line end, so a saved file always ends with one.
        text += crlf_ ? "\r\n" : "\n";
    }
    const std::string temporary = path_ + ".tmp";
    // The file holds the database password: a new one is its owner's alone, a rewritten one keeps
    // the mode and, where this process may give it, the owner that the installation chose.
    struct stat existing {};
    const bool replaces = stat(path_.c_str(), &existing) == 0;
    // 07777 keeps the permission, set-id and sticky bits of the file being replaced.
    const mode_t mode = replaces ? (existing.st_mode & 07777) : 0600;
    // A temporary left by an earlier failed save is removed, as O_EXCL would refuse it.
    std::remove(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), path_);
    }
    if (replaces && (existing.st_uid != geteuid() || existing.st_gid != getegid())) {
        // Its failure is ignored, and the new file then stays this process's own.
        static_cast<void>(fchown(fd, existing.st_uid, existing.st_gid));
    }
    int error = WriteAll(fd, text);
    // fchmod sets the mode exactly, whereas the 0600 given to open passes through the umask.
    if (error == 0 && fchmod(fd, mode) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    // rename replaces the file in one step, so readers see the old text or the new one; it runs
    // only when all earlier steps succeeded.
    if (error == 0 && std::rename(temporary.c_str(), path_.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        // On any failure the temporary goes and the original file stays as it was.
        std::remove(temporary.c_str());
        throw std::system_error(error, std::generic_category(), path_);
    }
}

}  // namespace trevalon::platform
