// Roadmap construction: the vertical free segments that cut the
// free space into cells, and the waypoints placed on and between them.
#pragma once

#include <cstdint>

#include "platform/console.h"

// Appends to freeSegments the corner extensions of every square, then the free
// stretches of the borders x = 0 and x = 500. Called once the third square is in.
void buildFreeSegments();

// Appends the free stretches of the border line x = X, top to bottom.
void sweepBorder(int32_t X);

// Appends segment nodes and cell nodes to points (kinds by clickCount, held at 5
// by the caller), sorts freeSegments by x, prints the S and B lines, and drops
// the nodes on the borders x = 0 and x = 500. The start point is kept even when
// it lies on a border: the search must start from the user's start.
void buildRoadmap(Console& console);

// Removes every Point with x == X, keeping the order of the rest; the start
// (kind 0) is never removed.
void removePointsAtX(int32_t X);
