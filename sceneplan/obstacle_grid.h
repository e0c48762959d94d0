// A uniform grid over the workspace that lists, per cell, the obstacles whose
// inside reaches it, so that a visibility test looks only at the obstacles
// along a segment instead of at all of them.
#pragma once

#include <cstdint>
#include <vector>

#include "sceneplan/scene.h"

class ObstacleGrid {
public:
    // obstacles as obstaclesInWorkspace gives them, in a width x height workspace.
    ObstacleGrid(std::vector<Obstacle> obstacles, int32_t width, int32_t height);

    // True when the closed segment a-b (both ends in the workspace) meets the
    // inside of no obstacle. Not for use from two threads at once.
    bool segmentIsClear(Position a, Position b) const;

    const std::vector<Obstacle>& obstacles() const { return obstacles_; }

    // The grid's shape, for walking it cell by cell.
    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }
    double cellWidth() const { return cellWidth_; }
    double cellHeight() const { return cellHeight_; }
    int32_t columnOf(int32_t x) const;
    int32_t rowOf(int32_t y) const;
    // The obstacles whose inside reaches a cell, as a range of indices into
    // obstacles().
    const uint32_t* firstIn(int32_t column, int32_t row) const {
        return inCell_.data() + firstInCell_[static_cast<std::size_t>(row) * columns_ + column];
    }
    const uint32_t* endIn(int32_t column, int32_t row) const {
        return inCell_.data() + firstInCell_[static_cast<std::size_t>(row) * columns_ + column + 1];
    }

private:
    bool cellIsClear(int32_t column, int32_t row, Position a, Position b) const;

    std::vector<Obstacle> obstacles_;
    int32_t columns_ = 1;
    int32_t rows_ = 1;
    double cellWidth_ = 1;
    double cellHeight_ = 1;
    std::vector<uint32_t> firstInCell_;  // columns_ * rows_ + 1 offsets into inCell_
    std::vector<uint32_t> inCell_;
    mutable std::vector<uint32_t> testedAt_;  // per obstacle: the query that last tested it
    mutable uint32_t query_ = 0;
};
