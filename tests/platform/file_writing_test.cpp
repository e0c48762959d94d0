/*
 * Checks the creation of files named by date and the writing of text to a descriptor, against the
 * real file system. The expected names come from dated_file_name, called with the same fixed time
 * that is handed to create_dated_file, so the tests never spell out the date format. Failures are
 * judged by the reason text that comes back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/file_writing.h"

namespace {

constexpr std::time_t kWhen = 1800000000;

std::string read_whole(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Taken names are skipped in order, and nothing already there is touched.
TEST(DatedFile, TakesTheFirstFreeNumberedName) {
    char folder[] = "/tmp/tintlimb-dated-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    // Attempts 0 and 1 are taken beforehand, so the first free name is the one for attempt 2.
    for (int attempt = 0; attempt < 2; ++attempt)
        std::ofstream(dir + "/" + dated_file_name("shot", kWhen, attempt, ".txt")) << "kept";

    DatedFile made = create_dated_file(dir, "shot", ".txt", kWhen);
    ASSERT_GE(made.fd, 0) << made.reason;
    EXPECT_EQ(made.file, dated_file_name("shot", kWhen, 2, ".txt"));
    EXPECT_EQ(made.path, dir + "/" + made.file);
    std::string reason;
    EXPECT_TRUE(write_all(made.fd, "new", reason)) << reason;
    ::close(made.fd);
    EXPECT_EQ(read_whole(made.path), "new");
    EXPECT_EQ(read_whole(dir + "/" + dated_file_name("shot", kWhen, 0, ".txt")), "kept");
    std::filesystem::remove_all(dir);
}

TEST(DatedFile, AMissingFolderGivesItsReasonAndNoFile) {
    const DatedFile made = create_dated_file("/nonexistent-tintlimb-folder", "shot", ".txt", kWhen);
    EXPECT_LT(made.fd, 0);
    // The name first tried is reported even though nothing was created.
    EXPECT_EQ(made.file, dated_file_name("shot", kWhen, 0, ".txt"));
    EXPECT_EQ(made.reason, "No such file or directory");
}

TEST(WriteAll, AFullDeviceGivesItsReason) {
    // /dev/full opens normally but fails every write with ENOSPC, so the error comes from the
    // write.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string reason;
    EXPECT_FALSE(write_all(fd, "bytes", reason));
    EXPECT_EQ(reason, "No space left on device");
    ::close(fd);
}

}  // namespace
