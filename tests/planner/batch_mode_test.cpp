/*
 * Runs runBatch on small scene files and checks its two output streams and its exit status. Each
 * test writes its scenes into a temporary folder, passes their paths to run(), then reads out_ and
 * err_. Paths appear in the expected lines, so the value returned by write() serves both as input
 * and as the prefix to search for.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sceneplan/batch_mode.h"

namespace {

class BatchMode : public ::testing::Test {
protected:
    // mkdtemp replaces the X's in folder_ in place, so write() needs this to have run first.
    void SetUp() override { ASSERT_NE(mkdtemp(folder_), nullptr); }
    void TearDown() override {
        // The files go first because rmdir removes only an empty folder.
        for (const std::string& f : files_) std::remove(f.c_str());
        rmdir(folder_);
    }

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = std::string(folder_) + "/" + name;
        std::ofstream(path) << text;
        files_.push_back(path);
        return path;
    }

    int run(const std::vector<std::string>& files) {
        // Both streams are emptied here, so the checks after a run see that run's text alone.
        out_.str("");
        err_.str("");
        return runBatch(files, out_, err_);
    }

    std::ostringstream out_, err_;

private:
    char folder_[40] = "/tmp/pathplanner-batch-XXXXXX";
    std::vector<std::string> files_;
};

// The lengths come from 3-4-5 triangles: 30,40 is 50 long, and the way round is 50 + 20 + 50 =
// 120.
TEST_F(BatchMode, PrintsBothRoutesPerFileInOrder) {
    const std::string straight = write("a.scene", "workspace 100 100\nstart 0 0\ngoal 30 40\n");
    const std::string around = write("b.scene", "workspace 100 100\nobstacle 40 0 60 90\nstart 10 50\ngoal 90 50\n");
    EXPECT_EQ(run({straight, around}), 0);
    const std::string out = out_.str();
    EXPECT_NE(out.find(straight + ": route "), std::string::npos) << out;
    EXPECT_NE(out.find(straight + ": exact 50.000 0,0 30,40\n"), std::string::npos) << out;
    // Around the bottom of the wall: through its corners (40, 90) and (60, 90).
    EXPECT_NE(out.find(around + ": exact 120.000 10,50 40,90 60,90 90,50\n"), std::string::npos) << out;
    EXPECT_LT(out.find(straight + ": exact"), out.find(around + ": route"));
    EXPECT_EQ(err_.str(), "");
    // Four lines: one route line and one exact line per file.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4);
}

// A bad file outranks a blocked one: status 2 is expected although the walled scene alone gives 1.
TEST_F(BatchMode, ExitStatusAndErrorsForBlockedAndBadFiles) {
    const std::string good = write("good.scene", "workspace 10 10\nstart 0 0\ngoal 10 10\n");
    // The wall reaches one unit past the workspace at both ends, which leaves no gap along the
    // borders.
    const std::string walled =
        write("walled.scene", "workspace 100 100\nobstacle 40 -1 60 101\nstart 0 0\ngoal 100 0\n");
    const std::string bad = write("bad.scene", "workspace 10 10\nstart 0 0\ngoal 5 x\n");
    EXPECT_EQ(run({good}), 0);
    EXPECT_EQ(run({good, walled}), 1);
    // Comparing everything from the path to the end also shows that nothing follows the "no route"
    // line.
    EXPECT_EQ(out_.str().substr(out_.str().find(walled)), walled + ": no route\n");
    EXPECT_EQ(run({bad, walled, good}), 2);
    EXPECT_EQ(err_.str(), bad + ":3: not a number: 'x'\n");
    // The other files are still planned, in order.
    EXPECT_EQ(out_.str().find(walled + ": no route\n"), 0u);
    EXPECT_NE(out_.str().find(good + ": exact"), std::string::npos);
    EXPECT_EQ(run({"/nonexistent.scene"}), 2);
    EXPECT_EQ(err_.str(), "/nonexistent.scene: cannot open: No such file or directory\n");
}

}  // namespace
