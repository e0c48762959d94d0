/*
 * Rejects duplicates by a linear search, so an add takes longer as the trail grows.
 */
#include "canvas/paint_trail.h"

#include <algorithm>

bool PaintTrail::contains(CanvasPoint dot) const {
    return std::find(dots_.begin(), dots_.end(), dot) != dots_.end();
}

bool PaintTrail::add(CanvasPoint dot) {
    if (contains(dot)) return false;
    dots_.push_back(dot);
    return true;
}
