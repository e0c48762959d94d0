/*
 * Checks that a picture is saved as a PNG under a dated name, without replacing a file and with a
 * readable reason on failure. Each test works in its own temporary directory with a fixed time, so
 * the expected names are constants. Pixels are compared by writing a generated pattern and reading
 * the file back through libpng, independently of the code under test.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "canvas/canvas_snapshot.h"

namespace fs = std::filesystem;

namespace {

// 2026-12-15 23:30:05 UTC.
constexpr std::time_t kWhen = 1797377405;

// Each channel follows a different formula, so swapped channels, rows or columns would show in a
// comparison. The casts wrap modulo 256: row 20 gives 260, stored as 4.
RgbPicture gradient(int width, int height) {
    RgbPicture picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.rgb.insert(picture.rgb.end(), {uint8_t(x * 7), uint8_t(y * 13), uint8_t(x ^ y)});
    return picture;
}

// Failure shows in the result, not in an error: a file that cannot be opened gives a picture of
// size 0 by 0, and one that cannot be decoded gives its size with no pixels.
RgbPicture read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    RgbPicture picture;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    // Must come after the header is read, which sets the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it.
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) picture.rgb.clear();
    return picture;
}

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixes the time zone so that the expected 23:30:05 does not depend on the machine; tzset
        // makes the C library take up the change.
        setenv("TZ", "UTC", 1);
        tzset();
        // A writable array, because mkdtemp replaces the X's in place.
        char dir[] = "/tmp/tintlimb-snapshot-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
};

}  // namespace

TEST_F(Snapshot, NamesCarryProgramDateAndTimeAndANumberWhenTaken) {
    EXPECT_EQ(snapshot_name("server", kWhen, 0), "tintlimb-server-20261215-233005.png");
    EXPECT_EQ(snapshot_name("painter", kWhen, 2), "tintlimb-painter-20261215-233005-2.png");
}

TEST_F(Snapshot, TheFileHoldsExactlyThePixelsGiven) {
    const RgbPicture picture = gradient(37, 21);
    const SnapshotOutcome outcome = save_snapshot(picture, "client", kWhen, dir_);
    ASSERT_TRUE(outcome.saved) << outcome.reason;
    EXPECT_EQ(outcome.file, "tintlimb-client-20261215-233005.png");
    EXPECT_EQ(snapshot_report(outcome), "Saved tintlimb-client-20261215-233005.png");

    const RgbPicture back = read_png(dir_ + "/" + outcome.file);
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 21);
    EXPECT_EQ(back.rgb, picture.rgb);
}

TEST_F(Snapshot, ATakenNameIsNeverOverwritten) {
    std::ofstream(dir_ + "/tintlimb-server-20261215-233005.png") << "someone else's";
    const RgbPicture picture = gradient(4, 3);
    const SnapshotOutcome first = save_snapshot(picture, "server", kWhen, dir_);
    const SnapshotOutcome second = save_snapshot(picture, "server", kWhen, dir_);
    // The plain name is taken, so the first save gets 1; the second finds both names taken and
    // gets 2.
    EXPECT_EQ(first.file, "tintlimb-server-20261215-233005-1.png");
    EXPECT_EQ(second.file, "tintlimb-server-20261215-233005-2.png");
    std::ifstream kept(dir_ + "/tintlimb-server-20261215-233005.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's");
    EXPECT_EQ(read_png(dir_ + "/" + second.file).rgb, picture.rgb);
}

TEST_F(Snapshot, FailuresSayWhyAndLeaveNoFile) {
    const SnapshotOutcome missing = save_snapshot(gradient(4, 3), "server", kWhen, dir_ + "/gone");
    EXPECT_FALSE(missing.saved);
    EXPECT_EQ(snapshot_report(missing),
              "Could not save tintlimb-server-20261215-233005.png: No such file or directory");

    RgbPicture broken = gradient(4, 3);
    // A 4 by 3 picture needs 36 bytes; with 35 the size and the pixels disagree, and it counts as
    // no picture.
    broken.rgb.pop_back();
    const SnapshotOutcome empty = save_snapshot(broken, "server", kWhen, dir_);
    EXPECT_FALSE(empty.saved);
    EXPECT_EQ(empty.reason, "there is no picture to save");
    EXPECT_TRUE(fs::is_empty(dir_));
}
