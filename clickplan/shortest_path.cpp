/*
 * Finds the route by expanding the nearest open node until one is left, then follows parent links
 * back from the goal. searchNodes owns the nodes, while openNodes and the links between nodes are
 * plain pointers into it. edgeLines and pathLines are appended to, not cleared, so they should be
 * empty beforehand, as resetWorkspace leaves them.
 */
#include "clickplan/shortest_path.h"

#include <cmath>
#include <utility>

#include "clickplan/workspace.h"

namespace {

double distanceBetween(const Point& a, const Point& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// An exchange sort by distance. Kept on purpose: among equal distances its
// order decides which node is expanded first, and so the printed Node lines
// and, between routes of equal length, the route that is drawn.
void sortOpenNodes() {
    const size_t n = openNodes.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            if (openNodes[i]->distance > openNodes[j]->distance) std::swap(openNodes[i], openNodes[j]);
        }
    }
}

}  // namespace

void findShortestPath(Console& console) {
    openNodes.clear();
    searchNodes.clear();
    if (points.empty()) return;

    for (const Point& p : points) {
        searchNodes.push_back(makeNode(p.x, p.y));
        // The pointer stays valid as searchNodes grows, because the vector moves its unique_ptrs
        // and not the nodes.
        openNodes.push_back(searchNodes.back().get());
    }
    openNodes.front()->distance = 0;
    // Taken now because sorting soon changes which node is at the back.
    Node* const goal = openNodes.back();

    while (openNodes.size() > 1) {
        Node* const current = openNodes.front();
        console.print("Node : %d %d %f\n", current->point.x, current->point.y, current->distance);
        // Only open nodes are tried: those already removed have their final distance, and the
        // start, removed first, never gains a parent.
        for (size_t k = 1; k < openNodes.size(); ++k) {
            Node* const other = openNodes[k];
            if (!segmentIsFree(current->point, other->point)) continue;
            edgeLines.push_back(makeLine(current->point.x, current->point.y, other->point.x, other->point.y));
            current->neighbours.push_back(other);
            const double d = distanceBetween(current->point, other->point);
            if (other->distance > current->distance + d) {
                other->distance = current->distance + d;
                other->parent = current;
            }
        }
        // Sorting before erasing is sound because current stays in front: no open node is nearer,
        // and equal distances are not swapped.
        sortOpenNodes();
        openNodes.erase(openNodes.begin());
    }

    const Node* last = openNodes.front();
    console.print("dist %f from %d %d\n", last->distance, last->point.x, last->point.y);

    // A goal that was never reached has no parent, so pathLines gains nothing and clickedRoute
    // reports no route.
    for (const Node* n = goal; n->parent != nullptr; n = n->parent) {
        pathLines.push_back(makeLine(n->point.x, n->point.y, n->parent->point.x, n->parent->point.y));
    }
}
