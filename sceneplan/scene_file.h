// Scene files: plain text, one record a line, integers in workspace units,
// '#' starts a comment, blank lines are ignored:
//
//   workspace W H                    once, first; 1 <= W, H <= 100000
//   obstacle LEFT TOP RIGHT BOTTOM   any number; LEFT < RIGHT, TOP < BOTTOM
//   start X Y
//   goal X Y
//
// Reading goes on past a faulty line (which is left out) to find the others,
// up to kMostFaults, and says for each which line and why.
#pragma once

#include <ctime>
#include <istream>
#include <string>
#include <vector>

#include "sceneplan/scene.h"

constexpr std::size_t kLongestLine = 4096;  // bytes, without the line end

constexpr std::size_t kMostFaults = 20;  // reading stops at the next one

struct SceneFault {
    int line = 0;  // 1 = first; 0 when the file could not be read at all
    std::string reason;
};

struct SceneReading {
    bool ok = false;
    Scene scene;
    int line = 0;                    // the first faulty line (1 = first); 0 when the file could not be read at all
    std::string reason;              // why not, when not ok: the first fault
    std::vector<SceneFault> faults;  // every fault found, in line order, the first one included
    bool stopped = false;            // reading stopped after kMostFaults: there may be more
    // The line of each of scene.obstacles, in the same order.
    std::vector<int> obstacleLines;
};

// Whether a scene must name its start and goal. Without them (a scene read
// for its obstacles alone), start and goal lines are still read and checked
// for their form and workspace, but may be missing and may lie in an obstacle.
enum class StartAndGoal { required, optional };

SceneReading readScene(std::istream& in, StartAndGoal startAndGoal = StartAndGoal::required);
SceneReading readSceneFile(const std::string& path, StartAndGoal startAndGoal = StartAndGoal::required);

// "FILE:LINE: reason", or "FILE: reason" for a file that could not be read:
// the first fault.
std::string readingError(const std::string& file, const SceneReading& reading);

// One such line for every fault, and "FILE: stopped after N faults" when
// reading stopped early.
std::vector<std::string> readingErrors(const std::string& file, const SceneReading& reading);

// The scene as a file's text; reading it back gives the same scene.
std::string formatScene(const Scene& scene);

// pathplanner-YYYYMMDD-HHMMSS.scene at local time `when`, with -1, -2 ...
// before ".scene" for the attempt-th try.
std::string sceneFileName(std::time_t when, int attempt);

struct SceneSaving {
    bool saved = false;
    std::string file;    // the name written, or the one that could not be
    std::string reason;  // why not, when not saved
};

// Writes the scene under the first free name in the directory, created
// exclusively so that no file is ever overwritten; a failure leaves no
// partial file behind.
SceneSaving saveScene(const Scene& scene, std::time_t when, const std::string& directory = ".");

// "Saved FILE" or "Could not save FILE: reason".
std::string savingReport(const SceneSaving& saving);
