// Seeded random scenes of separated rectangles, the planner's scale workload:
// a square workspace, obstacles of random sides that keep a gap from each
// other (no two touch or overlap), the start near the top-left corner and the
// goal near the bottom-right. Optionally the goal is walled in by a closed
// ring of four bars, so that no route exists. Header only, so that the
// benchmarks and the tests draw the same scenes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "sceneplan/scene.h"

namespace separated_scenes {

struct SceneShape {
    int32_t size = 10000;  // the workspace is size x size
    int obstacles = 1000;
    bool goalWalledIn = false;
    uint32_t seed = 1;
};

// Placed obstacles by bucket, so that a new one is checked only against its
// neighbours.
class Placement {
public:
    Placement(int32_t size, int32_t bucket) : bucket_(bucket), across_(size / bucket + 1) {
        buckets_.resize(static_cast<std::size_t>(across_) * across_);
    }

    // True when o, grown by gap on every side, meets no placed obstacle.
    bool fits(const Obstacle& o, int32_t gap) const {
        const Obstacle grown{o.left - gap, o.top - gap, o.right + gap, o.bottom + gap};
        for (std::size_t b : bucketsOf(grown))
            for (const Obstacle& p : buckets_[b])
                if (grown.left < p.right && p.left < grown.right && grown.top < p.bottom && p.top < grown.bottom)
                    return false;
        return true;
    }

    void place(const Obstacle& o) {
        for (std::size_t b : bucketsOf(o)) buckets_[b].push_back(o);
    }

private:
    std::vector<std::size_t> bucketsOf(const Obstacle& o) const {
        auto index = [&](int32_t v) { return std::clamp(v / bucket_, 0, across_ - 1); };
        std::vector<std::size_t> list;
        for (int32_t r = index(o.top); r <= index(o.bottom); ++r)
            for (int32_t c = index(o.left); c <= index(o.right); ++c)
                list.push_back(static_cast<std::size_t>(r) * across_ + c);
        return list;
    }

    int32_t bucket_;
    int32_t across_;
    std::vector<std::vector<Obstacle>> buckets_;
};

// Obstacles cover about a quarter of the workspace whatever their number;
// their sides run from half to one and a half times the typical side, and
// they keep a gap of a tenth of it (at least 2) from each other.
inline Scene separatedScene(const SceneShape& shape) {
    Scene scene;
    scene.width = scene.height = shape.size;
    scene.start = {shape.size / 200, shape.size / 200};
    scene.goal = {shape.size - shape.size / 200, shape.size - shape.size / 200};
    const auto typical =
        std::max<int32_t>(4, static_cast<int32_t>(0.5 * shape.size / std::sqrt(std::max(shape.obstacles, 1))));
    const int32_t gap = std::max<int32_t>(2, typical / 10);
    Placement placed(shape.size, std::max<int32_t>(typical * 2, 1));

    if (shape.goalWalledIn) {
        // A square ring around the goal, its bars overlapping at the corners;
        // a bar past the border is left out, the border closes the ring there.
        const int32_t inner = std::max<int32_t>(typical, shape.size / 50), thick = std::max<int32_t>(2, typical / 4);
        const Position g = scene.goal;
        const Obstacle ring[] = {{g.x - inner - thick, g.y - inner - thick, g.x + inner + thick, g.y - inner},
                                 {g.x - inner - thick, g.y + inner, g.x + inner + thick, g.y + inner + thick},
                                 {g.x - inner - thick, g.y - inner - thick, g.x - inner, g.y + inner + thick},
                                 {g.x + inner, g.y - inner - thick, g.x + inner + thick, g.y + inner + thick}};
        for (const Obstacle& bar : ring)
            if (reachesWorkspace(scene, bar)) scene.obstacles.push_back(bar);
        // Nothing else within the ring or touching it.
        placed.place({g.x - inner - thick, g.y - inner - thick, g.x + inner + thick, g.y + inner + thick});
    }
    // Keep the start and the goal clear.
    placed.place({scene.start.x - 1, scene.start.y - 1, scene.start.x + 1, scene.start.y + 1});
    placed.place({scene.goal.x - 1, scene.goal.y - 1, scene.goal.x + 1, scene.goal.y + 1});

    std::mt19937 random(shape.seed);
    std::uniform_int_distribution<int32_t> side(typical / 2, typical * 3 / 2);
    std::uniform_int_distribution<int32_t> corner(0, shape.size);
    const std::size_t wanted = scene.obstacles.size() + static_cast<std::size_t>(shape.obstacles);
    for (long tries = 0; scene.obstacles.size() < wanted && tries < 100L * shape.obstacles + 1000; ++tries) {
        const int32_t l = corner(random), t = corner(random);
        const Obstacle o{l, t, std::min(l + side(random), shape.size), std::min(t + side(random), shape.size)};
        if (o.left >= o.right || o.top >= o.bottom || !placed.fits(o, gap)) continue;
        placed.place(o);
        scene.obstacles.push_back(o);
    }
    return scene;
}

}  // namespace separated_scenes
