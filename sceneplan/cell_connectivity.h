// Whether two free points are joined at all, from the vertical cut alone:
// each cell joins the stretches its two sides lie in, and two points are
// joined exactly when their cells or stretches fall in one group. Free space
// is connected where the cells and stretches are, so "not joined" means no
// route of any kind exists.
#pragma once

#include "sceneplan/cell_columns.h"
#include "sceneplan/scene.h"

// a and b in the workspace and outside every obstacle.
bool cellsJoin(const CellColumns& columns, Position a, Position b);
