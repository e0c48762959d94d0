#include "clickplan/roadmap.h"

#include <utility>

#include "clickplan/workspace.h"

namespace {

// The end y of a corner extension that the corner does not get.
constexpr int32_t noExtension = -1;

// Lowers an upward extension end to just below T, or cancels it when the corner
// lies strictly inside T's vertical range.
void stopUpwardExtension(int32_t cornerY, const Square& t, int32_t& end) {
    if (cornerY > t.bottom && cornerY > t.top && end != noExtension && end < t.bottom) {
        end = t.bottom + 1;
    } else if (t.top < cornerY && cornerY < t.bottom) {
        end = noExtension;
    }
}

void stopDownwardExtension(int32_t cornerY, const Square& t, int32_t& end) {
    if (cornerY < t.top && cornerY < t.bottom && end != noExtension && end > t.top) {
        end = t.top - 1;
    } else if (t.top < cornerY && cornerY < t.bottom) {
        end = noExtension;
    }
}

bool onLine(const Square& s, int32_t X) { return s.left <= X && X <= s.right; }

// Moves y past every square on the line that covers it, until none does.
int32_t skipCovered(int32_t X, int32_t y) {
    bool changed = true;
    while (changed) {
        changed = false;
        for (const Square& s : squares) {
            if (onLine(s, X) && s.top <= y && y < s.bottom) {
                y = s.bottom;
                changed = true;
            }
        }
    }
    return y;
}

bool hasPointAt(int32_t x, int32_t y) {
    for (const Point& p : points) {
        if (p.x == x && p.y == y) return true;
    }
    return false;
}

bool cornersSeeEachOther(const Line& a, const Line& b) {
    const Point a1{a.x1, a.y1}, a2{a.x1, a.y2}, b1{b.x1, b.y1}, b2{b.x1, b.y2};
    return segmentIsFree(a1, b1) && segmentIsFree(a1, b2) && segmentIsFree(a2, b1) && segmentIsFree(a2, b2);
}

// The cell node between segments a and b: halfway across, and halfway between
// the nearest obstacles above and below the mean of their ends.
void addCellNode(const Line& a, const Line& b) {
    const int32_t cx = (a.x1 + b.x1) / 2;
    const int32_t cy = (a.y1 + a.y2 + b.y1 + b.y2) / 4;
    int32_t up = cy;
    int32_t down = cy;
    for (const Square& s : squares) {
        if (!onLine(s, cx)) continue;
        if (s.bottom < cy && (up == cy || s.bottom > up)) up = s.bottom;
        if (s.top > cy && (down == cy || s.top < down)) down = s.top;
    }
    if (up == cy) up = 0;
    if (down == cy) down = 500;
    const int32_t ny = (up + down) / 2;
    if (!hasPointAt(cx, ny)) points.push_back(makePoint(cx, ny));
}

}  // namespace

void buildFreeSegments() {
    for (size_t si = 0; si < squares.size(); ++si) {
        const Square s = squares[si];
        int32_t ul = 0, ll = 500, ur = 0, lr = 500;
        if (s.top < 0) ul = ur = noExtension;
        if (s.bottom > 500) ll = lr = noExtension;
        if (s.left < 0) ul = ll = noExtension;
        if (s.right > 500) ur = lr = noExtension;

        for (size_t ti = 0; ti < squares.size(); ++ti) {
            if (ti == si) continue;
            const Square& t = squares[ti];
            if (t.left <= s.left && s.left <= t.right) {
                stopUpwardExtension(s.top, t, ul);
                stopDownwardExtension(s.bottom, t, ll);
            }
            if (t.left <= s.right && s.right <= t.right) {
                stopUpwardExtension(s.top, t, ur);
                stopDownwardExtension(s.bottom, t, lr);
            }
        }

        if (ul != noExtension) freeSegments.push_back(makeLine(s.left, s.top - 1, s.left, ul));
        if (ll != noExtension) freeSegments.push_back(makeLine(s.left, ll, s.left, s.bottom + 1));
        if (ur != noExtension) freeSegments.push_back(makeLine(s.right, s.top - 1, s.right, ur));
        if (lr != noExtension) freeSegments.push_back(makeLine(s.right, lr, s.right, s.bottom + 1));
    }
    sweepBorder(0);
    sweepBorder(500);
}

void sweepBorder(int32_t X) {
    int32_t y = skipCovered(X, 0);
    while (y < 500) {
        const Square* next = nullptr;
        for (const Square& s : squares) {
            if (onLine(s, X) && s.top > y && s.top < 500 && (next == nullptr || s.top < next->top)) {
                next = &s;
            }
        }
        if (y != 0) ++y;
        if (next == nullptr) {
            freeSegments.push_back(makeLine(X, y, X, 499));
            return;
        }
        freeSegments.push_back(makeLine(X, y, X, next->top - 1));
        y = skipCovered(X, next->bottom);
    }
}

void buildRoadmap(Console& console) {
    for (const Line& l : freeSegments) points.push_back(makePoint(l.x1, (l.y1 + l.y2) / 2));

    // Kept on purpose: an exchange sort, deliberately not a stable one. The
    // order of equal x decides which cell nodes are made, and so the printed B
    // lines, the roadmap and the route every earlier run shows.
    const size_t n = freeSegments.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            if (freeSegments[j].x1 < freeSegments[i].x1) std::swap(freeSegments[i], freeSegments[j]);
        }
    }

    for (const Square& s : squares) console.print("S%d %d %d %d\n", s.left, s.top, s.right, s.bottom);
    for (const Line& l : freeSegments) console.print("B%d %d %d %d\n", l.x1, l.y1, l.x2, l.y2);

    for (size_t i = 0; i < n; ++i) {
        const Line a = freeSegments[i];
        bool haveColumn = false;
        int32_t column = 0;
        for (size_t j = i + 1; j < n; ++j) {
            const Line b = freeSegments[j];
            if (!haveColumn && a.x1 < b.x1 && cornersSeeEachOther(a, b)) {
                haveColumn = true;
                column = b.x1;
            }
            if (haveColumn && b.x1 == column && cornersSeeEachOther(a, b)) addCellNode(a, b);
        }
    }

    removePointsAtX(0);
    removePointsAtX(500);
}

void removePointsAtX(int32_t X) {
    bool found = true;
    while (found) {
        found = false;
        for (size_t k = 0; k < points.size(); ++k) {
            if (points[k].x == X && points[k].kind != startPoint) {
                points.erase(points.begin() + static_cast<std::ptrdiff_t>(k));
                found = true;
                break;
            }
        }
    }
}
