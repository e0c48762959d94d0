// The vertical cut of a scene's free space: vertical lines through every
// obstacle side cut the workspace into slabs; in each slab the free space is
// a stack of closed rectangles (the cells), and on each line the free space
// is a set of closed stretches. A cell's left and right sides each lie within
// one stretch of their line. Thin cells (two obstacles edge to edge) are
// kept, so cells and stretches together connect whatever free space does.
#pragma once

#include <cstdint>
#include <vector>

#include "sceneplan/scene.h"

struct Interval {
    int32_t top;
    int32_t bottom;
};

struct CellColumns {
    std::vector<int32_t> xs;                       // the lines, left to right
    std::vector<std::vector<Interval>> stretches;  // per line, top to bottom
    std::vector<std::vector<Interval>> cells;      // per slab (xs[i] to xs[i + 1]), top to bottom
};

CellColumns cutIntoColumns(const Scene& scene);

// The interval holding y, or -1.
int32_t intervalHolding(const std::vector<Interval>& intervals, int32_t y);

// The line at x, or -1 when no line runs there.
int32_t lineAt(const CellColumns& columns, int32_t x);
