/*
 * Turns a pointer press into a record of what was picked up, and later pointer positions into
 * moves of it. The record keeps the original place, and each drag is computed from that rather
 * than from the previous drag. A refused move therefore leaves the scene as it was and adds no
 * drift to later ones.
 */
#include "sceneplan/scene_editing.h"

#include <algorithm>

Grab grabAt(const Scene& scene, Position p, int32_t reach) {
    Grab grab;
    grab.pointer = p;
    const double r = reach;
    if (distanceBetween(p, scene.start) <= r) {
        grab.target = Grab::start;
        grab.startedAt = scene.start;
    } else if (distanceBetween(p, scene.goal) <= r) {
        grab.target = Grab::goal;
        grab.startedAt = scene.goal;
    } else {
        // Counts down from the end so that the obstacle latest in the list wins where several
        // overlap; testing before the decrement also copes with an empty list.
        for (std::size_t k = scene.obstacles.size(); k-- > 0;) {
            const Obstacle& o = scene.obstacles[k];
            if (o.left <= p.x && p.x <= o.right && o.top <= p.y && p.y <= o.bottom) {
                grab.target = Grab::obstacle;
                grab.index = k;
                grab.obstacleWas = o;
                break;
            }
        }
    }
    return grab;
}

bool dragTo(Scene& scene, const Grab& grab, Position pointer) {
    const int64_t dx = static_cast<int64_t>(pointer.x) - grab.pointer.x;
    const int64_t dy = static_cast<int64_t>(pointer.y) - grab.pointer.y;
    switch (grab.target) {
    case Grab::nothing:
        return false;
    case Grab::start:
    case Grab::goal: {
        // Grabbed at pointer x 100 with the start at 103, a pointer at 150 gives 153, so the
        // offset within the grab is kept. The sum is clamped in 64 bits before narrowing.
        const Position to{static_cast<int32_t>(std::clamp<int64_t>(grab.startedAt.x + dx, 0, scene.width)),
                          static_cast<int32_t>(std::clamp<int64_t>(grab.startedAt.y + dy, 0, scene.height))};
        Position& moved = grab.target == Grab::start ? scene.start : scene.goal;
        if (to == moved || insideAnyObstacle(scene, to)) return false;
        moved = to;
        return true;
    }
    case Grab::obstacle: {
        // The list may have become shorter since the grab.
        if (grab.index >= scene.obstacles.size()) return false;
        // Within the workspace's reach, so coordinates stay far from overflow.
        const int64_t limit = 2 * static_cast<int64_t>(kLargestWorkspace);
        const int64_t mx = std::clamp<int64_t>(dx, -limit, limit), my = std::clamp<int64_t>(dy, -limit, limit);
        const Obstacle& was = grab.obstacleWas;
        const Obstacle to{static_cast<int32_t>(was.left + mx),
                          static_cast<int32_t>(was.top + my),
                          static_cast<int32_t>(was.right + mx),
                          static_cast<int32_t>(was.bottom + my)};
        if (to == scene.obstacles[grab.index] || !reachesWorkspace(scene, to)) return false;
        // An obstacle may still touch the start or goal with its edge, since edges are free space.
        if (strictlyInside(to, scene.start) || strictlyInside(to, scene.goal)) return false;
        scene.obstacles[grab.index] = to;
        return true;
    }
    }
    return false;
}
