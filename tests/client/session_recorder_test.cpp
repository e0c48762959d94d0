/*
 * Checks that a session recording reaches its file line by line and reads back as it was written.
 * SessionRecorder::open gives a recorder or an error text, and each record call then writes a
 * time, a space, the message and a line feed. Two tests hand the file to read_recording to show
 * that both sides agree on the format.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/session_recorder.h"
#include "wire/session_recording.h"

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty string, the same as an empty file.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a fresh directory, so session.txt doesn't exist until the test creates it.
class Recorder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/tintlimb-record-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/session.txt";
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_, path_;
};

}  // namespace

TEST_F(Recorder, EachLineIsInTheFileAsSoonAsItIsRecorded) {
    std::string error;
    auto recorder = SessionRecorder::open(path_, false, error);
    ASSERT_TRUE(recorder) << error;
    ASSERT_TRUE(recorder->record(0, "0 90 0 0 0 ", error));
    EXPECT_EQ(contents(path_), "0 0 90 0 0 0 \n") << "no buffering: a killed client keeps this line";
    ASSERT_TRUE(recorder->record(1234, "0 -91.5 3 # 1 ", error));
    EXPECT_EQ(contents(path_), "0 0 90 0 0 0 \n1234 0 -91.5 3 # 1 \n");

    std::ifstream file(path_);
    const Recording read = read_recording(file);
    EXPECT_TRUE(read.problems.empty());
    ASSERT_EQ(read.lines.size(), 2u);
    EXPECT_EQ(read.lines[1].text, "0 -91.5 3 # 1 ");
}

TEST_F(Recorder, AnExistingFileIsKeptUnlessForced) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // open looks at it.
    std::ofstream(path_) << "an older session\n";
    std::string error;
    EXPECT_FALSE(SessionRecorder::open(path_, false, error));
    EXPECT_EQ(error, "the file exists (give --force to overwrite it)");
    EXPECT_EQ(contents(path_), "an older session\n");

    auto forced = SessionRecorder::open(path_, true, error);
    ASSERT_TRUE(forced);
    EXPECT_EQ(contents(path_), "") << "overwriting starts the file afresh";

    EXPECT_FALSE(SessionRecorder::open(dir_ + "/no/such/folder.txt", false, error));
    EXPECT_EQ(error, "No such file or directory");
}

TEST_F(Recorder, AFailedWriteIsReportedOnceAndStopsTheRecording) {
    std::string error;
    // On Linux /dev/full opens normally and fails every write for lack of space. It already
    // exists, so opening it needs the force flag.
    auto full = SessionRecorder::open("/dev/full", true, error);
    ASSERT_TRUE(full) << error;
    EXPECT_FALSE(full->record(5, "0 90 0 0 0 ", error));
    EXPECT_EQ(error, "No space left on device");
    // Cleared so that the second failure can be seen to leave the text alone while still returning
    // false.
    error.clear();
    EXPECT_FALSE(full->record(6, "0 90 0 0 0 ", error));
    EXPECT_EQ(error, "") << "reported once";
}

TEST_F(Recorder, DotLinesGoToTheFileBetweenMessages) {
    std::string error;
    auto recorder = SessionRecorder::open(path_, false, error);
    ASSERT_TRUE(recorder) << error;
    ASSERT_TRUE(recorder->record(3, "0 89.99999999999997 0 0 1 ", error));
    ASSERT_TRUE(recorder->record_dots(4, {{470, 140}, {-3, 7}}, error));
    EXPECT_EQ(contents(path_), "3 0 89.99999999999997 0 0 1 \n4 @470,140 @-3,7 \n");

    std::ifstream file(path_);
    const Recording read = read_recording(file);
    EXPECT_TRUE(read.problems.empty());
    ASSERT_EQ(read.lines.size(), 2u);
    EXPECT_EQ(read.lines[1].dots, 2u);
    EXPECT_EQ(read.lines[1].text, "@470,140 @-3,7 ");
}
