/*
 * Turns a scene file into canvas obstacles, or into one error text when the reader rejects it; a
 * failed result carries no obstacles.
 */
#include "server/scene_obstacles.h"

#include "sceneplan/scene_file.h"

SceneObstacles read_scene_obstacles(const std::string& path) {
    SceneObstacles result;
    const SceneReading reading = readSceneFile(path, StartAndGoal::optional);
    if (!reading.ok) {
        // Every faulty line (up to 20), as the planner's batch mode reports them.
        for (const std::string& line : readingErrors(path, reading))
            result.error += (result.error.empty() ? "" : "\n") + line;
        return result;
    }
    result.obstacles.reserve(reading.scene.obstacles.size());
    // obstacles and obstacleLines run in parallel: index i pairs a rectangle with the line it came
    // from.
    for (std::size_t i = 0; i < reading.scene.obstacles.size(); ++i) {
        const Obstacle& o = reading.scene.obstacles[i];
        result.obstacles.push_back({o.left, o.top, o.right, o.bottom, reading.obstacleLines[i]});
    }
    result.ok = true;
    return result;
}
