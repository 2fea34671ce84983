/*
 * Checks IniFile and ParseProfileInteger: strict decimal parsing, lookups that ignore the case of
 * sections and keys across CRLF and LF files, creation of a missing file on Save, and the file
 * mode a save leaves. Writes go into an in-memory copy that only Save puts on disk.
 */
#include "platform/ini_file.h"

#include <optional>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_installation.h"

namespace trevalon::platform {
namespace {

using trevalon::testing::ReadWholeFile;
using trevalon::testing::TempInstallation;
using trevalon::testing::WriteWholeFile;

TEST(IniFile, IntegersAreStrictDecimal) {
    EXPECT_EQ(ParseProfileInteger("42"), 42);
    EXPECT_EQ(ParseProfileInteger("-3"), -3);
    EXPECT_EQ(ParseProfileInteger("+7"), 7);
    EXPECT_EQ(ParseProfileInteger(""), std::nullopt);
    EXPECT_EQ(ParseProfileInteger("abc"), std::nullopt);
    EXPECT_EQ(ParseProfileInteger("12x"), std::nullopt);
    // Eleven digits are refused even though every character is a digit, so the value's size is
    // bounded too.
    EXPECT_EQ(ParseProfileInteger("99999999999"), std::nullopt);
}

TEST(IniFile, ReadsBothLineEndsAndIgnoresCase) {
    TempInstallation installation;
    const std::string path = installation.ConfFolder() + "a.ini";
    // "[one]" repeats section One in another case; the read of "ONE" still gets "crlf", the first
    // value. The spaces around "KEY = lf " are trimmed.
    WriteWholeFile(path, "[One]\r\nkey=crlf\r\n[Two]\nKEY = lf \n[one]\nkey=second\n");
    const IniFile ini(path);
    EXPECT_TRUE(ini.Existed());
    EXPECT_EQ(ini.ReadString("ONE", "Key", "-"), "crlf");
    EXPECT_EQ(ini.ReadString("two", "key", "-"), "lf");
    EXPECT_EQ(ini.ReadString("three", "key", "-"), "-");
    // "lf" is no integer, so the default 5 is returned.
    EXPECT_EQ(ini.ReadInteger("two", "key", 5), 5);
}

TEST(IniFile, MissingFileIsEmptyAndWritingCreatesIt) {
    TempInstallation installation;
    const std::string path = installation.ConfFolder() + "new.ini";
    IniFile ini(path);
    EXPECT_FALSE(ini.Existed());
    ini.WriteString("A", "x", "1");
    ini.WriteString("B", "y", "2");
    // Section "a" is the same as "A"; the later "X" replaces "x" and its spelling is the one
    // saved, while keys and sections stay in the order first written.
    ini.WriteString("a", "Z", "3");
    ini.WriteString("A", "X", "4");
    ini.Save();
    EXPECT_EQ(ReadWholeFile(path), "[A]\nX=4\nZ=3\n[B]\ny=2\n");
}

// The settings file holds the database password: saving never widens who may read it.
TEST(IniFile, SavingKeepsTheModeAndANewFileIsTheOwnersAlone) {
    struct Case {
        std::optional<mode_t> before;
        mode_t after;
    };
    // A mode that exists is kept, even 0604 which lets others read; a file made by Save gets 0600.
    for (const Case& c :
         {Case{0600, 0600}, Case{0640, 0640}, Case{0604, 0604}, Case{std::nullopt, 0600}}) {
        TempInstallation installation;
        const std::string path = installation.ConfFolder() + "SysInit.ini";
        if (c.before) {
            WriteWholeFile(path, "[A]\nx=1\n");
            ASSERT_EQ(chmod(path.c_str(), *c.before), 0);
        }
        IniFile ini(path);
        ini.WriteString("A", "x", "2");
        ini.Save();
        struct stat saved {};
        ASSERT_EQ(stat(path.c_str(), &saved), 0);
        EXPECT_EQ(saved.st_mode & 07777, c.after) << std::oct << c.before.value_or(0);
        EXPECT_EQ(saved.st_uid, geteuid());
        EXPECT_EQ(ReadWholeFile(path), "[A]\nx=2\n");
    }
}

TEST(IniFile, UnreadableFileRaises) {
    TempInstallation installation;
    // The path names a folder, which cannot be read as a file, so the constructor throws.
    EXPECT_THROW(IniFile(installation.ConfFolder()), std::system_error);
}

}  // namespace
}  // namespace trevalon::platform
