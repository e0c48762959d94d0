// The dots the brush has left, in the order they were made (which is also the
// order they are drawn in). A pixel is painted at most once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "arm/canvas_point.h"

class PaintTrail {
public:
    // Appends the dot unless the trail already holds it; true when appended.
    bool add(CanvasPoint dot);
    bool contains(CanvasPoint dot) const;
    // Forgets every dot and frees their memory (a client that starts over
    // with a new server, a picture cleared on purpose).
    void clear();
    // How many times the trail has been cleared: a picture kept of it is
    // stale once this changes.
    std::size_t clears() const { return clears_; }

    const std::vector<CanvasPoint>& dots() const { return dots_; }
    std::size_t size() const { return dots_.size(); }
    // The dots' storage in bytes (what clear() gives back).
    std::size_t bytes_held() const {
        return dots_.capacity() * sizeof(CanvasPoint) + index_.bucket_count() * sizeof(void*) +
               index_.size() * (sizeof(CanvasPoint) + sizeof(void*));
    }

private:
    struct DotHash {
        std::size_t operator()(CanvasPoint dot) const {
            return std::hash<uint64_t>()((uint64_t(uint32_t(dot.x)) << 32) | uint32_t(dot.y));
        }
    };

    // The order is the drawing order; the set answers "already painted?" in
    // constant time however long the trail has grown. Both hold every dot.
    std::vector<CanvasPoint> dots_;
    std::unordered_set<CanvasPoint, DotHash> index_;
    std::size_t clears_ = 0;
};
