// Shortest-path search: Dijkstra's algorithm over the visibility
// graph of every Point, with the open list re-sorted after each expansion.
#pragma once

#include "platform/console.h"

// Reads points (start first, goal last) and squares; fills openNodes, edgeLines
// and pathLines (goal end first) and prints a "Node" line per expansion and the
// closing "dist" line. The nodes live in searchNodes until the next search or
// reset; only the last one is still in openNodes afterwards.
void findShortestPath(Console& console);
