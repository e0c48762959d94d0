/*
 * Buckets obstacles into a uniform grid once, at construction, and then answers segment queries by
 * walking just the cells along the segment. The constructor picks the grid's shape and packs each
 * cell's obstacle indices into one array delimited by offsets. A query walks columns from a
 * towards b, and hands each cell to an exact integer test against the whole obstacle. Queries
 * share a counter and per-obstacle marks, so an obstacle spanning several cells is tested once per
 * query.
 */
#include "sceneplan/obstacle_grid.h"

#include <algorithm>
#include <cmath>

namespace {

// Folds everything outside the grid into its border cells: x equal to the width gives v == count
// and lands in the last column, and obstacle edges one unit outside the workspace land there too.
int32_t clampIndex(double v, int32_t count) {
    if (v < 0) return 0;
    if (v >= count) return count - 1;
    return static_cast<int32_t>(v);
}

}  // namespace

ObstacleGrid::ObstacleGrid(std::vector<Obstacle> obstacles, int32_t width, int32_t height)
    : obstacles_(std::move(obstacles)) {
    // About two cells per obstacle, shaped like the workspace.
    const double wanted = std::max<double>(1, 2.0 * static_cast<double>(obstacles_.size()));
    // 50 obstacles in 400 x 100 want 100 cells; aspect 4 gives sqrt(400) = 20 columns and 5 rows,
    // so cells are 20 x 20.
    const double aspect = static_cast<double>(std::max(width, 1)) / std::max(height, 1);
    columns_ = std::clamp(static_cast<int32_t>(std::sqrt(wanted * aspect)), 1, 1024);
    rows_ = std::clamp(static_cast<int32_t>(wanted / columns_), 1, 1024);
    cellWidth_ = static_cast<double>(std::max(width, 1)) / columns_;
    cellHeight_ = static_cast<double>(std::max(height, 1)) / rows_;

    // Two passes: count per cell, then fill, so the lists lie in one array.
    auto forEachCell = [this](const Obstacle& o, auto&& visit) {
        const int32_t c0 = clampIndex(o.left / cellWidth_, columns_), c1 = clampIndex(o.right / cellWidth_, columns_);
        const int32_t r0 = clampIndex(o.top / cellHeight_, rows_), r1 = clampIndex(o.bottom / cellHeight_, rows_);
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c) visit(static_cast<std::size_t>(r) * columns_ + c);
    };
    const std::size_t cells = static_cast<std::size_t>(columns_) * rows_;
    firstInCell_.assign(cells + 1, 0);
    // Counts go one slot late so that the running sum turns them into starts: counts 2, 0, 3
    // become offsets 0, 2, 2, 5, and an empty cell has equal start and end.
    for (const Obstacle& o : obstacles_) forEachCell(o, [this](std::size_t cell) { ++firstInCell_[cell + 1]; });
    for (std::size_t cell = 0; cell < cells; ++cell) firstInCell_[cell + 1] += firstInCell_[cell];
    inCell_.resize(firstInCell_[cells]);
    std::vector<uint32_t> filled(firstInCell_.begin(), firstInCell_.end() - 1);
    for (uint32_t k = 0; k < obstacles_.size(); ++k)
        forEachCell(obstacles_[k], [&](std::size_t cell) { inCell_[filled[cell]++] = k; });
    testedAt_.assign(obstacles_.size(), 0);
}

int32_t ObstacleGrid::columnOf(int32_t x) const { return clampIndex(x / cellWidth_, columns_); }
int32_t ObstacleGrid::rowOf(int32_t y) const { return clampIndex(y / cellHeight_, rows_); }

bool ObstacleGrid::cellIsClear(int32_t column, int32_t row, Position a, Position b) const {
    const std::size_t cell = static_cast<std::size_t>(row) * columns_ + column;
    for (uint32_t i = firstInCell_[cell]; i < firstInCell_[cell + 1]; ++i) {
        const uint32_t k = inCell_[i];
        // Skipping is sound because an obstacle that blocked this segment would already have ended
        // the query.
        if (testedAt_[k] == query_) continue;
        testedAt_[k] = query_;
        if (segmentEntersObstacle(obstacles_[k], a, b)) return false;
    }
    return true;
}

bool ObstacleGrid::segmentIsClear(Position a, Position b) const {
    if (++query_ == 0) {  // wrapped: forget every mark
        std::fill(testedAt_.begin(), testedAt_.end(), 0);
        query_ = 1;
    }
    // Column by column from a's side, the rows the segment can touch within
    // each column's x range. Both ranges are widened a little so that rounding
    // never skips a cell: visiting one cell too many costs time, one too few
    // would be wrong.
    const double margin = 1e-4;
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    const double xlo = std::min(ax, bx), xhi = std::max(ax, bx);
    const int32_t ca = clampIndex(ax / cellWidth_, columns_), cb = clampIndex(bx / cellWidth_, columns_);
    const int32_t step = ca <= cb ? 1 : -1;
    auto yAt = [&](double x) { return ay + (by - ay) * (x - ax) / (bx - ax); };
    for (int32_t c = ca;; c += step) {
        double y0 = ay, y1 = by;
        // A vertical segment stays in one column and keeps its full y range; yAt would divide by
        // zero.
        if (ax != bx) {
            y0 = yAt(std::clamp((c - margin) * cellWidth_, xlo, xhi));
            y1 = yAt(std::clamp((c + 1 + margin) * cellWidth_, xlo, xhi));
        }
        if (y0 > y1) std::swap(y0, y1);
        const int32_t r0 = clampIndex(y0 / cellHeight_ - margin, rows_);
        const int32_t r1 = clampIndex(y1 / cellHeight_ + margin, rows_);
        // Rows follow the segment's direction, so a blocker near a is met early.
        if (by >= ay) {
            for (int32_t r = r0; r <= r1; ++r)
                if (!cellIsClear(c, r, a, b)) return false;
        } else {
            for (int32_t r = r1; r >= r0; --r)
                if (!cellIsClear(c, r, a, b)) return false;
        }
        if (c == cb) break;
    }
    return true;
}
