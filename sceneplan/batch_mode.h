// pathplanner --batch FILE...: plans each scene file without a window and
// prints both routes, or why the file could not be planned.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// For each file, in order, on out:
//   FILE: route LENGTH X,Y ...   the cell roadmap's route, start first
//   FILE: exact LENGTH X,Y ...   the shortest route
// or "FILE: no route"; a file that cannot be read gets "FILE:LINE: reason" on
// err and the others are still planned. Returns the exit status: 2 when a
// file could not be read, else 1 when a scene has no route, else 0.
int runBatch(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);
