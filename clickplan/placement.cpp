#include "clickplan/placement.h"

#include "clickplan/roadmap.h"
#include "clickplan/shortest_path.h"
#include "clickplan/workspace.h"

bool insideAnySquare(int32_t x, int32_t y) {
    for (const Square& s : squares) {
        if (s.left < x && x < s.right && s.top < y && y < s.bottom) return true;
    }
    return false;
}

bool placeClick(int32_t x, int32_t y, Console& console) {
    switch (clickCount) {
    case 0:
    case 1:
        squares.push_back(makeSquare(x, y));
        break;
    case 2:
        squares.push_back(makeSquare(x, y));
        buildFreeSegments();
        break;
    case 3:
        if (insideAnySquare(x, y)) return false;
        points.push_back(makePoint(x, y));
        break;
    case 4:
        if (insideAnySquare(x, y)) return false;
        // Held at 5 so that the roadmap points are made as kind 2.
        clickCount = 5;
        buildRoadmap(console);
        clickCount = 4;
        points.push_back(makePoint(x, y));
        findShortestPath(console);
        break;
    default:
        // A run is complete: nothing changes, but the click still counts and
        // redraws; the count keeps growing past 5.
        break;
    }
    ++clickCount;
    return true;
}
