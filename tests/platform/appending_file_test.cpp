/*
 * Exercises the append helpers against real files: AppendingFile keeps one handle across calls and
 * returns an errno value, 0 on success, while AppendToFile opens for a single write. Each test
 * gets its own folder under the system temp directory, made by the fixture's constructor and
 * removed with everything in it by its destructor. The checks cover when a kept handle is reused
 * or reopened, what a failed open leaves behind, and the permissions of newly created files.
 */
#include "platform/appending_file.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/file_append.h"

namespace trevalon::platform {
namespace {

// Binary mode keeps each "\r\n" exactly as written, so the comparisons see the bytes the appender
// produced.
std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class AppendingFileTest : public ::testing::Test {
  protected:
    AppendingFileTest()
        : folder_(std::filesystem::temp_directory_path() /
                  ("appending_file_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(folder_);
    }
    ~AppendingFileTest() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
};

TEST_F(AppendingFileTest, KeepsItsHandleUntilThePathChangesOrItGrowsOld) {
    const std::string first = folder_ / "first.log";
    const std::string second = folder_ / "second.log";
    // With an hour's limit the handle never grows old here, so only a change of path can make it
    // reopen.
    AppendingFile kept(std::chrono::hours(1));
    EXPECT_EQ(kept.Append(first, "a\r\n"), 0);
    std::filesystem::rename(first, first + ".moved");
    // Still the same handle: the line follows the file it was opened on.
    EXPECT_EQ(kept.Append(first, "b\r\n"), 0);
    EXPECT_EQ(Contents(first + ".moved"), "a\r\nb\r\n");
    // A new path closes the old handle and opens this one; the renamed first file is not created
    // again.
    EXPECT_EQ(kept.Append(second, "c\r\n"), 0);
    EXPECT_EQ(Contents(second), "c\r\n");
    EXPECT_FALSE(std::filesystem::exists(first));

    // A zero age limit makes every append find its handle too old, so each call opens the path
    // afresh.
    AppendingFile renewed(std::chrono::seconds(0));
    EXPECT_EQ(renewed.Append(first, "d\r\n"), 0);
    std::filesystem::rename(first, first + ".again");
    // An old handle is given up: the file is created again.
    EXPECT_EQ(renewed.Append(first, "e\r\n"), 0);
    EXPECT_EQ(Contents(first + ".again"), "d\r\n");
    EXPECT_EQ(Contents(first), "e\r\n");
}

TEST_F(AppendingFileTest, AFailureIsReturnedAndLeavesTheFileClosed) {
    AppendingFile file;
    // The folder does not exist, so the open fails, its errno comes back and no handle is kept.
    EXPECT_EQ(file.Append((folder_ / "missing" / "x.log").string(), "x"), ENOENT);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Append((folder_ / "x.log").string(), "x"), 0);
    EXPECT_TRUE(file.IsOpen());
    file.Close();
    EXPECT_FALSE(file.IsOpen());
}

// Logs and received messages are the service's and its group's: nobody else reads them,
// whatever the umask.
TEST_F(AppendingFileTest, NewFilesAreNotWorldReadable) {
    AppendingFile file;
    ASSERT_EQ(file.Append((folder_ / "held.log").string(), "x"), 0);
    file.Close();
    ASSERT_EQ(AppendToFile((folder_ / "once.log").string(), "x"), 0);
    for (const char* name : {"held.log", "once.log"}) {
        const auto permissions = std::filesystem::status(folder_ / name).permissions();
        EXPECT_EQ(permissions & std::filesystem::perms::others_all, std::filesystem::perms::none)
            << name;
    }
}

}  // namespace
}  // namespace trevalon::platform
