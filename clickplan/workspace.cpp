#include "clickplan/workspace.h"

#include <algorithm>

std::vector<Square> squares;
std::vector<Line> freeSegments;
std::vector<Point> points;
std::vector<Node*> openNodes;
std::vector<Line> edgeLines;
std::vector<Line> pathLines;
int32_t clickCount = 0;
std::vector<std::unique_ptr<Node>> searchNodes;

Square makeSquare(int32_t x, int32_t y) {
    int32_t h = 50;
    if (clickCount == 0)
        h = 100;
    else if (clickCount == 1)
        h = 75;
    Square s;
    s.x = x;
    s.y = y;
    s.left = x - h;
    s.top = y - h;
    s.right = x + h;
    s.bottom = y + h;
    s.size = 2 * h;
    return s;
}

Point makePoint(int32_t x, int32_t y) {
    int32_t kind = roadmapPoint;
    if (clickCount == 3)
        kind = startPoint;
    else if (clickCount == 4)
        kind = goalPoint;
    return Point{x, y, kind};
}

Line makeLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { return Line{x1, y1, x2, y2}; }

std::unique_ptr<Node> makeNode(int32_t x, int32_t y) {
    auto node = std::make_unique<Node>();
    node->point = makePoint(x, y);
    return node;
}

// Kept on purpose: the test is one-sided. It looks only for contact with a
// square's sides (a segment inside a square without reaching a side is free;
// a vertical one is held against the top and bottom only) and takes the line
// from a. Which pairs see each other decides the edges, the printed Node and
// dist lines and the route, so a symmetric or stricter test would change the
// transcripts and the routes of existing runs.
bool segmentIsFree(const Point& a, const Point& b) {
    if (a.x == b.x && a.y == b.y) return false;

    if (a.x == b.x) {
        const int32_t lo = std::min(a.y, b.y);
        const int32_t hi = std::max(a.y, b.y);
        for (const Square& s : squares) {
            if (s.left <= a.x && a.x <= s.right) {
                if ((lo <= s.top && s.top <= hi) || (lo <= s.bottom && s.bottom <= hi)) return false;
            }
        }
        return true;
    }

    const double m = static_cast<double>(a.y - b.y) / static_cast<double>(a.x - b.x);
    const double c = a.y - a.x * m;
    const int32_t xlo = std::min(a.x, b.x);
    const int32_t xhi = std::max(a.x, b.x);
    const int32_t ylo = std::min(a.y, b.y);
    const int32_t yhi = std::max(a.y, b.y);
    for (const Square& s : squares) {
        if (xlo <= s.left && s.left <= xhi) {
            const double v = s.left * m + c;
            if (s.top <= v && v <= s.bottom) return false;
        }
        if (xlo <= s.right && s.right <= xhi) {
            const double v = s.right * m + c;
            if (s.top <= v && v <= s.bottom) return false;
        }
        if (m != 0) {
            if (ylo <= s.top && s.top <= yhi) {
                const double u = (s.top - c) / m;
                if (s.left <= u && u <= s.right) return false;
            }
            if (ylo <= s.bottom && s.bottom <= yhi) {
                const double u = (s.bottom - c) / m;
                if (s.left <= u && u <= s.right) return false;
            }
        }
    }
    return true;
}

void resetWorkspace() {
    squares.clear();
    points.clear();
    freeSegments.clear();
    edgeLines.clear();
    openNodes.clear();
    searchNodes.clear();
    pathLines.clear();
    clickCount = 0;
}
