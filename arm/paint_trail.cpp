#include "arm/paint_trail.h"

bool PaintTrail::contains(CanvasPoint dot) const { return index_.count(dot) != 0; }

bool PaintTrail::add(CanvasPoint dot) {
    if (!index_.insert(dot).second) return false;
    dots_.push_back(dot);
    return true;
}

void PaintTrail::clear() {
    dots_.clear();
    index_.clear();
    ++clears_;
}
