/*
 * Exercises the lookup of a data file by name and the choice of the data folder. Each DataFiles
 * test starts in an empty working directory with an empty data folder beside it, so the files
 * found are the ones the test itself created. The lookup tries the relative name first, then the
 * folder, and falls back to the plain name. The last test needs no scratch folders: it changes
 * TINTLIMB_DATA_DIR for the whole process and unsets it at the end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/data_files.h"

namespace {

// A scratch working directory and a scratch data folder; the test runs inside
// the first and restores the old working directory afterwards.
class DataFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        old_cwd_ = here;
        // mkdtemp replaces the X's in place, so these are writable arrays, and their contents are
        // the real paths only after the calls.
        char work[] = "/tmp/tintlimb-cwd-XXXXXX";
        char data[] = "/tmp/tintlimb-data-XXXXXX";
        ASSERT_NE(mkdtemp(work), nullptr);
        ASSERT_NE(mkdtemp(data), nullptr);
        work_ = work;
        data_ = data;
        ASSERT_EQ(chdir(work_.c_str()), 0);
    }
    void TearDown() override {
        // Leave the scratch directory before deleting it; otherwise the process would be left in a
        // directory that no longer exists.
        ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
        std::filesystem::remove_all(work_);
        std::filesystem::remove_all(data_);
    }
    static void touch(const std::string& path) { std::ofstream(path) << "png"; }

    std::string old_cwd_, work_, data_;
};

}  // namespace

TEST_F(DataFiles, TheWorkingDirectoryComesFirstThenTheDataFolder) {
    EXPECT_EQ(locate_data_file("background.png", data_), "background.png") << "neither: the plain name";

    touch(data_ + "/background.png");
    EXPECT_EQ(locate_data_file("background.png", data_), data_ + "/background.png");
    EXPECT_EQ(locate_data_file("background2.png", data_), "background2.png") << "only the named file counts";

    touch("background.png");
    EXPECT_EQ(locate_data_file("background.png", data_), "background.png") << "the working directory wins";
}

TEST_F(DataFiles, AnEmptyOrMissingDataFolderLeavesThePlainName) {
    EXPECT_EQ(locate_data_file("background.png", ""), "background.png");
    EXPECT_EQ(locate_data_file("background.png", data_ + "/nowhere"), "background.png");
}

TEST(DataFolder, IsTheInstalledShareFolderUnlessTheEnvironmentNamesAnother) {
    ASSERT_EQ(unsetenv("TINTLIMB_DATA_DIR"), 0);
    const std::string dir = installed_data_dir();
    // The suffix compared below is 15 characters long. A shorter string would make size() - 15
    // wrap around and substr throw.
    ASSERT_GE(dir.size(), 16u);
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(dir.substr(dir.size() - 15), "/share/tintlimb");

    ASSERT_EQ(setenv("TINTLIMB_DATA_DIR", "/work/src/assets", 1), 0);
    EXPECT_EQ(std::string(installed_data_dir()), "/work/src/assets");
    ASSERT_EQ(setenv("TINTLIMB_DATA_DIR", "", 1), 0);  // empty: as if unset
    EXPECT_EQ(std::string(installed_data_dir()), dir);
    unsetenv("TINTLIMB_DATA_DIR");
}
