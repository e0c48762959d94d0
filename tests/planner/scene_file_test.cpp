/*
 * Checks the text form of a scene in both directions: reading it from a stream or a file,
 * formatting it, and saving it under a name made from the time. After a failed reading, line and
 * reason hold the first fault, which readingError prints, while readingErrors lists the faults in
 * the order of their lines. Apart from the last two tests, which touch the file system, the cases
 * are strings read through readText.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "sceneplan/scene_file.h"

namespace {

SceneReading readText(const std::string& text) {
    std::istringstream in(text);
    return readScene(in);
}

// Seven lines with a comment line, a blank line, a comment after a record, a leading tab, an
// obstacle past both side borders and a CR before the last line end.
const std::string kGood =
    "# a scene\n"
    "\n"
    "workspace 800 600   # wide\n"
    "obstacle 100 100 300 200\n"
    "\tobstacle -50 400 900 450\n"
    "start 0 0\n"
    "goal 800 600\r\n";

TEST(SceneFile, ReadsRecordsCommentsBlankLinesAndCrLf) {
    const SceneReading reading = readText(kGood);
    ASSERT_TRUE(reading.ok) << reading.line << ": " << reading.reason;
    EXPECT_EQ(reading.scene.width, 800);
    EXPECT_EQ(reading.scene.height, 600);
    EXPECT_EQ(reading.scene.obstacles, (std::vector<Obstacle>{{100, 100, 300, 200}, {-50, 400, 900, 450}}));
    EXPECT_EQ(reading.scene.start, (Position{0, 0}));
    EXPECT_EQ(reading.scene.goal, (Position{800, 600}));
}

TEST(SceneFile, WritesWhatItReads) {
    const SceneReading first = readText(kGood);
    ASSERT_TRUE(first.ok);
    // Comments, blank lines, the tab and the CR are not part of the scene, so the text comes out
    // shorter than kGood. Reading it again and getting the same text shows that it is a valid file
    // and that a second round changes nothing.
    const std::string text = formatScene(first.scene);
    EXPECT_EQ(text, "workspace 800 600\nobstacle 100 100 300 200\nobstacle -50 400 900 450\nstart 0 0\ngoal 800 600\n");
    const SceneReading again = readText(text);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(formatScene(again.scene), text);
}

TEST(SceneFile, EveryFaultNamesItsLine) {
    const std::string head = "workspace 100 100\n";
    const std::string tail = "start 1 1\ngoal 99 99\n";
    // An obstacle that only touches the border counts as outside: in a workspace 100 wide, one
    // with LEFT 100 is refused, and so is one with RIGHT 0.
    const struct {
        // The text with a zero byte is built with its length, 20, because a string made from the
        // bare literal would end at that byte and the reader would never see it.
        std::string text;
        int line;
        std::string reason;
    } cases[] = {
        {"workspace 100 x\n" + tail, 1, "not a number: 'x'"},
        {"workspace 100 1.5\n" + tail, 1, "not a number: '1.5'"},
        {"workspace 100 99999999999\n" + tail, 1, "number out of range: '99999999999'"},
        {head + "obstacle 1 2 3\n" + tail, 2, "missing field: expected 'obstacle LEFT TOP RIGHT BOTTOM'"},
        {head + "start 1 1 1\ngoal 2 2\n", 2, "extra field '1'"},
        {head + "wall 1 2 3 4\n" + tail, 2, "unknown record 'wall'"},
        {"start 1 1\n" + head + "goal 2 2\n", 1, "no workspace: the first record must be 'workspace W H'"},
        {"# nothing but a comment\n\n", 2, "no workspace"},
        {"", 1, "no workspace"},
        {head + "workspace 10 10\n" + tail, 2, "a second workspace (the first is on line 1)"},
        {head + "goal 5 5\n", 2, "no start"},
        {head + "start 5 5\n\n", 3, "no goal"},
        {head + tail + "start 2 2\n", 4, "a second start (the first is on line 2)"},
        {"workspace 0 10\n", 1, "workspace size out of range: W and H must be 1 to 100000"},
        {"workspace 100001 10\n", 1, "workspace size out of range: W and H must be 1 to 100000"},
        {head + "obstacle 10 10 10 20\n" + tail,
         2,
         "empty or inverted obstacle: LEFT < RIGHT and TOP < BOTTOM are needed"},
        {head + "obstacle 10 20 30 5\n" + tail,
         2,
         "empty or inverted obstacle: LEFT < RIGHT and TOP < BOTTOM are needed"},
        {head + "obstacle 100 10 130 20\n" + tail, 2, "obstacle entirely outside the workspace"},
        {head + "obstacle -30 -30 0 50\n" + tail, 2, "obstacle entirely outside the workspace"},
        {head + "start 101 5\ngoal 1 1\n", 2, "start outside the workspace"},
        {head + "start 5 5\ngoal 5 -1\n", 3, "goal outside the workspace"},
        {head + "start 5 5\ngoal 50 50\nobstacle 40 40 60 60\n", 3, "goal inside the obstacle on line 4"},
        {head + "obstacle 0 0 10 10\nstart 5 5\ngoal 50 50\n", 3, "start inside the obstacle on line 2"},
        {head + std::string(4097, ' ') + "\n" + tail, 2, "line longer than 4096 bytes"},
        {head + std::string("start 1 1\0\ngoal 2 2\n", 20), 2, "not text: byte 0x00 in column 10"},
        {head + "# caf\xc3\n" + tail, 2, "not text: byte 0xc3 in column 6"},
        {head + "start 1\x07 1\n", 2, "not text: byte 0x07 in column 8"},
    };
    for (const auto& c : cases) {
        const SceneReading reading = readText(c.text);
        EXPECT_FALSE(reading.ok) << c.reason;
        EXPECT_EQ(readingError("f.scene", reading), "f.scene:" + std::to_string(c.line) + ": " + c.reason);
    }
}

// Each case: the file, then every "LINE: reason" it must give, in order.
TEST(SceneFile, EveryFaultyLineIsListedWithoutFaultsThatOnlyFollowFromIt) {
    // A faulty record still counts as given: 'start 1 x' in the second text is reported for its
    // number, but not again as a missing start. In the last text the missing goal is placed at the
    // last line, 4, after that line's own fault.
    const struct {
        std::string text;
        std::vector<std::string> faults;
    } cases[] = {
        {"workspace 100 100\nobstacle 1 2 3\nwall 1\nstart 1 1\nstart 2 2\ngoal 200 5\n",
         {"2: missing field: expected 'obstacle LEFT TOP RIGHT BOTTOM'",
          "3: unknown record 'wall'",
          "5: a second start (the first is on line 4)",
          "6: goal outside the workspace"}},
        // A workspace left out: the records after it are not checked against
        // it, and it is not reported missing again.
        {"workspace 0 10\nobstacle 500 500 600 600\nstart 1 x\ngoal 7 7\n",
         {"1: workspace size out of range: W and H must be 1 to 100000", "3: not a number: 'x'"}},
        // No workspace at all: said once, at the first record.
        {"obstacle 1 1 2 2\nstart 1 1\ngoal 5 5\n", {"1: no workspace: the first record must be 'workspace W H'"}},
        // Faults of the whole file come at their lines among the others.
        {"workspace 100 100\nstart 5 5\nobstacle 0 0 10 10\nbad\n",
         {"2: start inside the obstacle on line 3", "4: unknown record 'bad'", "4: no goal"}},
    };
    for (const auto& c : cases) {
        const SceneReading reading = readText(c.text);
        EXPECT_FALSE(reading.ok) << c.text;
        std::vector<std::string> expected;
        for (const std::string& fault : c.faults) expected.push_back("f.scene:" + fault);
        EXPECT_EQ(readingErrors("f.scene", reading), expected) << c.text;
        EXPECT_EQ(readingError("f.scene", reading), expected.front()) << "the first fault stays line and reason";
    }
}

TEST(SceneFile, ReadingStopsAfterTheMostFaults) {
    std::string text = "workspace 100 100\nstart 0 0\ngoal 1 1\n";
    for (int k = 0; k < 30; ++k) text += "wall\n";
    const SceneReading reading = readText(text);
    const std::vector<std::string> lines = readingErrors("f.scene", reading);
    ASSERT_EQ(lines.size(), kMostFaults + 1);
    EXPECT_EQ(lines.front(), "f.scene:4: unknown record 'wall'");
    EXPECT_EQ(lines[kMostFaults - 1], "f.scene:23: unknown record 'wall'");
    EXPECT_EQ(lines.back(), "f.scene: stopped after 20 faults");

    // Exactly the most, at the end of the file: nothing more to say.
    std::string full = "workspace 100 100\nstart 0 0\ngoal 1 1\n";
    for (std::size_t k = 0; k < kMostFaults; ++k) full += "wall\n";
    const SceneReading all = readText(full);
    // The flag tells that reading broke off, not that the limit was reached: here the twentieth
    // fault is on the last line, 23, so the list is full and the flag stays false.
    EXPECT_EQ(all.faults.size(), kMostFaults);
    EXPECT_FALSE(all.stopped);
}

TEST(SceneFile, EdgesAndLimitsThatAreAccepted) {
    // Points on an obstacle's edge or corner are not inside it, as with the start (1, 1) in the
    // second text, and the ranges for points and sizes include both their ends.
    const std::string cases[] = {
        "workspace 100 100\nobstacle 0 0 50 50\nstart 50 20\ngoal 20 50\n",                 // start and goal on edges
        "workspace 100 100\nobstacle -10 -10 1 1\nstart 1 1\ngoal 100 100\n",               // obstacle past the border
        "workspace 1 1\nstart 0 0\ngoal 1 1\n",                                             // the smallest workspace
        "workspace 100000 100000\nstart 0 0\ngoal 100000 100000\n",                         // the largest
        "workspace 100 100\n" + std::string(4096 - 5, ' ') + "# x\nstart 0 0\ngoal 1 1\n",  // 4096 bytes
        "workspace 100 100\n# café\nstart 0 0\ngoal 1 1\n",                                 // UTF-8 in a comment
    };
    for (const std::string& text : cases) {
        const SceneReading reading = readText(text);
        EXPECT_TRUE(reading.ok) << text << "\n" << reading.line << ": " << reading.reason;
    }
}

TEST(SceneFile, MoreThanTheMostObstaclesIsRefusedAtTheFirstTooMany) {
    std::string text = "workspace 100 100\nstart 0 0\ngoal 1 1\n";
    // The <= adds one obstacle more than is allowed. Three lines come before them, so obstacle k,
    // counted from 0, is on line k + 4 and the surplus one on kMostObstacles + 4. Identical
    // obstacles are counted one by one.
    for (std::size_t k = 0; k <= kMostObstacles; ++k) text += "obstacle 10 10 20 20\n";
    const SceneReading reading = readText(text);
    EXPECT_FALSE(reading.ok);
    EXPECT_EQ(reading.line, static_cast<int>(kMostObstacles) + 4);
    EXPECT_EQ(reading.reason, "more than 100000 obstacles");
}

TEST(SceneFile, AFileThatCannotBeOpened) {
    const SceneReading reading = readSceneFile("/nonexistent/scene");
    EXPECT_FALSE(reading.ok);
    // The fault concerns the file as a whole, so no line number follows the name.
    EXPECT_EQ(readingError("/nonexistent/scene", reading),
              "/nonexistent/scene: cannot open: No such file or directory");
}

TEST(SceneFile, SavingNeverOverwrites) {
    // mkdtemp writes the real name over the six X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/pathplanner-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // One fixed time gives both saves the same first choice of name, which forces the second on to
    // the name with index 1.
    const std::time_t when = 1700000000;
    Scene scene;
    scene.obstacles = {{1, 2, 3, 4}};
    scene.goal = {7, 8};
    const SceneSaving first = saveScene(scene, when, folder);
    const SceneSaving second = saveScene(scene, when, folder);
    ASSERT_TRUE(first.saved) << first.reason;
    ASSERT_TRUE(second.saved) << second.reason;
    EXPECT_EQ(first.file, sceneFileName(when, 0));
    EXPECT_EQ(second.file, sceneFileName(when, 1));
    EXPECT_EQ(savingReport(first), "Saved " + first.file);
    // Searching backwards from position 0 can match only at the beginning, so this is a
    // starts-with test. The 8 on the next line is the length of "-1.scene".
    EXPECT_EQ(first.file.rfind("pathplanner-", 0), 0u);
    EXPECT_EQ(second.file.substr(second.file.size() - 8), "-1.scene");
    for (const SceneSaving& s : {first, second}) {
        const SceneReading back = readSceneFile(std::string(folder) + "/" + s.file);
        ASSERT_TRUE(back.ok) << back.reason;
        EXPECT_EQ(formatScene(back.scene), formatScene(scene));
        // rmdir removes only an empty folder, so the files have to go first.
        std::remove((std::string(folder) + "/" + s.file).c_str());
    }
    rmdir(folder);

    // A missing folder is not a clash of names: the report keeps the name with index 0 and gives
    // the system's reason.
    const SceneSaving refused = saveScene(scene, when, "/nonexistent");
    EXPECT_FALSE(refused.saved);
    EXPECT_EQ(savingReport(refused), "Could not save " + sceneFileName(when, 0) + ": No such file or directory");
}

}  // namespace
