/*
 * Writes small scene texts to temporary files and checks what read_scene_obstacles makes of them:
 * the obstacles with the line each came from, or an error text that starts with the path.
 * SceneFile puts a text on disk and removes it again, so it has to outlive the read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "server/scene_obstacles.h"

namespace {

class SceneFile {
public:
    // A name of its own per test and process: the tests run side by side.
    explicit SceneFile(const std::string& text)
        : path_(testing::TempDir() + "scene_obstacles_test_" +
                testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + std::to_string(getpid()) +
                ".scene") {
        // The stream is a temporary that ends with this statement, so the text is flushed and the
        // file closed before a test reads it.
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~SceneFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

TEST(SceneObstacles, EachKeepsItsLineAndStartAndGoalAreNotNeeded) {
    const SceneFile file(
        "# the canvas\n"
        "workspace 950 692\n"
        "\n"
        "obstacle 100 100 200 150\n"
        "obstacle -20 600 40 700   # over the edge\n"
        "start 5 5\n"
        "obstacle 300 50 310 400\n");
    const SceneObstacles scene = read_scene_obstacles(file.path());
    ASSERT_TRUE(scene.ok) << scene.error;
    ASSERT_EQ(scene.obstacles.size(), 3u);
    const int expected[3][5] = {{100, 100, 200, 150, 4}, {-20, 600, 40, 700, 5}, {300, 50, 310, 400, 7}};
    for (int i = 0; i < 3; ++i) {
        const CanvasObstacle& o = scene.obstacles[i];
        EXPECT_EQ((std::array<int, 5>{o.left, o.top, o.right, o.bottom, o.line}),
                  (std::array<int, 5>{expected[i][0], expected[i][1], expected[i][2], expected[i][3], expected[i][4]}));
    }
}

TEST(SceneObstacles, FaultsNameTheFileAndLine) {
    const struct {
        const char* text;
        const char* error_end;  // after "FILE:"
    } cases[] = {
        {"workspace 950 692\nobstacle 10 10 5 20\n",
         "2: empty or inverted obstacle: LEFT < RIGHT and TOP < BOTTOM are needed"},
        {"obstacle 1 1 5 5\n", "1: no workspace: the first record must be 'workspace W H'"},
        {"workspace 950 692\nobstacle 1 1 5\n", "2: missing field: expected 'obstacle LEFT TOP RIGHT BOTTOM'"},
        {"workspace 950 692\nwall 1 1 5 5\n", "2: unknown record 'wall'"},
        {"", "1: no workspace"},
    };
    for (const auto& c : cases) {
        const SceneFile file(c.text);
        const SceneObstacles scene = read_scene_obstacles(file.path());
        EXPECT_FALSE(scene.ok) << c.text;
        EXPECT_EQ(scene.error, file.path() + ":" + c.error_end) << c.text;
    }
    // A file that cannot be opened has no line to name, so the reason follows the path directly.
    const SceneObstacles missing = read_scene_obstacles("/nonexistent/scene");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "/nonexistent/scene: cannot open: No such file or directory");
}
