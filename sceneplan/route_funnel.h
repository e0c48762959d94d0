// Pulls a roadmap route taut through the cells it runs through. The route
// crosses from cell to cell over the cells' vertical sides; the shortest line
// through those same sides (a funnel over the crossed portals) bends only at
// their ends. Where two cells in a row meet on a line without a common
// stretch of side, the route must run along the line between them, and it
// keeps the two nearest side ends as fixed bends. The result stays inside
// the route's own cells, so it is free wherever the route was.
#pragma once

#include <vector>

#include "sceneplan/cell_columns.h"
#include "sceneplan/scene.h"

// The taut waypoints of a route whose every leg lies in one cell or along one
// line's free stretch; the route unchanged when it is not of that kind.
std::vector<Position> pullRouteTaut(const CellColumns& columns, const std::vector<Position>& route);
