/*
 * Numbers all stretches and cells in one range and merges each cell with the stretches at its
 * sides, using a union-find. The two points are looked up only after every merge, since a merge
 * can change a group's root. Each point is represented by the stretch or cell that holds it.
 */
#include "sceneplan/cell_connectivity.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

struct Groups {
    std::vector<uint32_t> parent;

    explicit Groups(std::size_t count) : parent(count) { std::iota(parent.begin(), parent.end(), 0); }
    // Points the nodes it passes at their grandparents, so later climbs are shorter; a root is its
    // own parent.
    uint32_t find(uint32_t k) {
        while (parent[k] != k) k = parent[k] = parent[parent[k]];
        return k;
    }
    void join(uint32_t a, uint32_t b) { parent[find(a)] = find(b); }
};

}  // namespace

bool cellsJoin(const CellColumns& columns, Position a, Position b) {
    // Stretches first, line by line, then cells, slab by slab.
    std::vector<uint32_t> firstStretch(columns.xs.size() + 1, 0), firstCell(columns.cells.size() + 1, 0);
    // Stretch counts 1, 2, 1 give 0, 1, 3, 4, so the cells number from 4.
    for (std::size_t i = 0; i < columns.xs.size(); ++i)
        firstStretch[i + 1] = firstStretch[i] + static_cast<uint32_t>(columns.stretches[i].size());
    firstCell[0] = firstStretch.back();
    for (std::size_t i = 0; i < columns.cells.size(); ++i)
        firstCell[i + 1] = firstCell[i] + static_cast<uint32_t>(columns.cells[i].size());
    Groups groups(firstCell.back());
    for (std::size_t i = 0; i < columns.cells.size(); ++i) {
        for (std::size_t k = 0; k < columns.cells[i].size(); ++k) {
            const Interval& cell = columns.cells[i][k];
            // Any y of the side finds the same stretch; rounding down stays inside the cell even
            // at zero height.
            const int32_t middle = cell.top + (cell.bottom - cell.top) / 2;
            const auto self = static_cast<uint32_t>(firstCell[i] + k);
            for (std::size_t line : {i, i + 1}) {
                const int32_t s = intervalHolding(columns.stretches[line], middle);
                if (s >= 0) groups.join(self, firstStretch[line] + static_cast<uint32_t>(s));
            }
        }
    }
    // A point on a line is in a stretch; any other in a cell of its slab.
    auto groupOf = [&](Position p) -> int64_t {
        // Lines come first: the slab search below finds no slab for a point on the last line.
        const int32_t line = lineAt(columns, p.x);
        if (line >= 0) {
            const int32_t s = intervalHolding(columns.stretches[line], p.y);
            return s < 0 ? -1 : groups.find(firstStretch[line] + static_cast<uint32_t>(s));
        }
        const auto after = std::upper_bound(columns.xs.begin(), columns.xs.end(), p.x);
        if (after == columns.xs.begin() || after == columns.xs.end()) return -1;
        const auto slab = static_cast<std::size_t>(after - columns.xs.begin()) - 1;
        const int32_t k = intervalHolding(columns.cells[slab], p.y);
        return k < 0 ? -1 : groups.find(firstCell[slab] + static_cast<uint32_t>(k));
    };
    const int64_t ga = groupOf(a), gb = groupOf(b);
    return ga >= 0 && ga == gb;
}
