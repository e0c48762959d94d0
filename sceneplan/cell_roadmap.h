// The vertical cell roadmap of a scene. Vertical lines through every
// obstacle side cut the workspace into slabs; in each slab the free space is a
// stack of rectangles (the cells), and on each line the free space is a set of
// stretches. A cell's centre joins the middles of its left and right sides
// (its doors), the two doors join across the cell, and the doors on one free
// stretch join each other along it.
// Every cell is a closed rectangle of free space, so every roadmap edge is
// free; cells as thin as a line (two obstacles edge to edge) are kept, so the
// roadmap finds a route whenever one exists. The doors and centres are what
// the window shows; the route itself comes from the corridor search over the
// same cells (corridor_search.h), pulled taut through the sides it crosses.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "sceneplan/cell_columns.h"
#include "sceneplan/scene.h"

// A free stretch of the vertical line x, from top to bottom (top <= bottom).
struct FreeStretch {
    int32_t x = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

struct CellRoadmap {
    std::vector<FreeStretch> stretches;                // every line's free stretches, left to right
    std::vector<Position> nodes;                       // cell centres and doors, the start and the goal
    std::vector<std::pair<uint32_t, uint32_t>> links;  // by index into nodes
    Route route;
};

// Whether to make the stretches, nodes and links the window draws, or only
// the route (all that --batch prints).
enum class RoadmapPicture { make, skip };

// Needs a start and a goal in the workspace and outside every obstacle.
CellRoadmap planCellRoute(const Scene& scene);
// The same, with the scene's vertical cut already made (cutIntoColumns).
CellRoadmap planCellRoute(const Scene& scene, const CellColumns& columns,
                          RoadmapPicture picture = RoadmapPicture::make);
