// The one bridge from the clicked planner to the scene planner: the clicked
// workspace and its route as scene values, which the scene side (files,
// editing, the exact route) takes.
#pragma once

#include <vector>

#include "clickplan/workspace.h"
#include "sceneplan/scene.h"

// The clicked workspace as a scene: 500 x 500, the squares in placement order.
Scene sceneFromSquares(const std::vector<Square>& squares, Position start, Position goal);

// True once the clicks have placed the obstacles, the start and the goal.
bool clickedSceneComplete();

// The global clicked workspace as a scene: the squares, the first point as the
// start and the last as the goal. Only when clickedSceneComplete().
Scene clickedScene();

// The clicked planner's route (pathLines) as a Route, start first; not found
// when there is none.
Route clickedRoute();
