// The Euclidean shortest route among the obstacles: a search over the
// visibility graph of the start, the goal and the obstacles' corners. A
// shortest route bends only at corners that it wraps around, so an edge is
// tried only when it passes each corner end tangentially, and edges are
// tested for visibility (through an ObstacleGrid) only when the search needs
// them: A* with the straight-line distance to the goal as its estimate.
#pragma once

#include <limits>

#include "sceneplan/cell_columns.h"
#include "sceneplan/scene.h"

// Needs a start and a goal in the workspace and outside every obstacle.
Route planExactRoute(const Scene& scene);
// The same, with the scene's vertical cut already made (cutIntoColumns), and
// the length of a route known to exist (from another planner) to bound the
// search; the result is the same, only found sooner.
Route planExactRoute(const Scene& scene, const CellColumns& columns,
                     double knownLength = std::numeric_limits<double>::infinity());
