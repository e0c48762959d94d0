#include "arm/paint_trail.h"

bool PaintTrail::contains(CanvasPoint dot) const { return index_.count(dot) != 0; }

bool PaintTrail::add(CanvasPoint dot) {
    if (!index_.insert(dot).second) return false;
    dots_.push_back(dot);
    return true;
}

void PaintTrail::clear() {
    // Swapped with empty ones rather than cleared: clear() keeps the vector's
    // capacity and the set's buckets, and a cleared picture should give its
    // memory back.
    std::vector<CanvasPoint>().swap(dots_);
    decltype(index_)().swap(index_);
    ++clears_;
}
