// The obstacles of --scene FILE: the planner's scene format, read with the
// planner's reader, its workspace in the canvas's window pixels (y downwards).
// Start and goal lines may be there and are not used.
#pragma once

#include <string>
#include <vector>

#include "arm/canvas_obstacle.h"

struct SceneObstacles {
    bool ok = false;
    std::vector<CanvasObstacle> obstacles;  // in file order, each with its line
    std::string error;                      // "FILE:LINE: reason" when not ok
};

SceneObstacles read_scene_obstacles(const std::string& path);
