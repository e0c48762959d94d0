// The dots the brush has left, in the order they were made (which is also the
// order they are drawn in). A pixel is painted at most once.
#pragma once

#include <cstddef>
#include <vector>

#include "canvas/canvas_point.h"

class PaintTrail {
public:
    // Appends the dot unless the trail already holds it; true when appended.
    bool add(CanvasPoint dot);
    bool contains(CanvasPoint dot) const;

    const std::vector<CanvasPoint>& dots() const { return dots_; }
    std::size_t size() const { return dots_.size(); }

private:
    std::vector<CanvasPoint> dots_;
};
