// The scene roadmap's choice of corridor: a search over the cells of the
// vertical cut, where a cell is entered at one point of the side it shares
// with the cell before (a portal) and the cost is the length of the straight
// legs between those points. Each entry point is the one on the portal
// nearest the line from the previous point to the goal, so that a corridor
// is weighed about as its taut route will be long, not by detours through
// the cells' middles. Where two cells meet on a line without a common piece
// of side, the way runs along the line between them.
#pragma once

#include <vector>

#include "sceneplan/cell_columns.h"
#include "sceneplan/scene.h"

// Waypoints from start to goal whose every leg lies in one cell or along one
// free stretch of a line (the kind pullRouteTaut takes); empty when the cells
// do not join start and goal. Both points in the workspace and outside every
// obstacle.
std::vector<Position> corridorRoute(const CellColumns& columns, Position start, Position goal);
