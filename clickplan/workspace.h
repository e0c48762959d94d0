// The planner's workspace: a 500 x 500 square, x to the right and
// y downwards as in window mouse coordinates; the records, the global lists
// that hold the whole planner state, and the visibility test.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// One obstacle: an axis-aligned square centred on the click that made it.
struct Square {
    int32_t x = 0;
    int32_t y = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t size = 0;
};

enum PointKind : int32_t { startPoint = 0, goalPoint = 1, roadmapPoint = 2 };

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    int32_t kind = roadmapPoint;
};

// A straight segment; free segments are vertical (x1 == x2).
struct Line {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
};

// The distance of a node that no route has reached yet; larger than any route
// inside the workspace.
constexpr double unreachedDistance = 125250000.0;

// One vertex of the search graph. parent and neighbours own nothing.
struct Node {
    Point point;
    Node* parent = nullptr;
    double distance = unreachedDistance;
    std::vector<Node*> neighbours;
};

// The global state, alive for the whole process and emptied by resetWorkspace.
extern std::vector<Square> squares;
extern std::vector<Line> freeSegments;
extern std::vector<Point> points;
extern std::vector<Node*> openNodes;
extern std::vector<Line> edgeLines;
extern std::vector<Line> pathLines;
extern int32_t clickCount;

// Owns every Node the last search made, so that openNodes (and the parents of
// its last node) stay valid until the next search or reset.
extern std::vector<std::unique_ptr<Node>> searchNodes;

// A square centred on (x, y), sized by clickCount: 200, 150, 100 for 0, 1, 2.
Square makeSquare(int32_t x, int32_t y);

// A point at (x, y) whose kind follows clickCount: 3 start, 4 goal, else roadmap.
Point makePoint(int32_t x, int32_t y);

Line makeLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// A node at (x, y): no parent, unreached, no neighbours.
std::unique_ptr<Node> makeNode(int32_t x, int32_t y);

// True when the closed segment from a to b touches the side of no square:
// a segment wholly inside a square, reaching none of its sides, counts as
// free. Inclusive comparisons in double precision; the line through the two
// points is taken from a, so the result may differ when a and b are swapped,
// and callers pass the current node (or the left segment's end) first.
bool segmentIsFree(const Point& a, const Point& b);

// Back to the start-up state: every list empty (the search's nodes released)
// and clickCount 0.
void resetWorkspace();
