// Moving what a scene holds with the pointer: what a press picks up, and
// where a drag may take it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sceneplan/scene.h"

struct Grab {
    enum Target { nothing, start, goal, obstacle };
    Target target = nothing;
    std::size_t index = 0;  // the obstacle's
    Position pointer;       // where it was picked up
    Position startedAt;     // the start's or goal's place then
    Obstacle obstacleWas;   // the obstacle then
};

// The start or the goal when p is within `reach` of it (the start first),
// else the last obstacle whose rectangle, edges included, holds p.
Grab grabAt(const Scene& scene, Position p, int32_t reach);

// Moves what was grabbed by the pointer's travel since the grab. The start
// and the goal are kept in the workspace; a move that would put the start or
// the goal inside an obstacle, or an obstacle wholly out of the workspace, is
// refused. Returns true when the scene changed.
bool dragTo(Scene& scene, const Grab& grab, Position pointer);
