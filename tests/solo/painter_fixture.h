// A painter wired to a captured console and a refresh counter, plus the small
// helpers the painter tests share.
#pragma once

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "solo/painter.h"

struct CapturedPainter {
    CapturedConsole console;
    CountingDisplay display;
    Painter painter{console, display};

    const LinkSegment& link(int k) const { return painter.arm.links[k]; }
    const LinkSegment& brush() const { return painter.arm.brushLink(); }
};

struct JointTurn {
    double degrees;
    int joint;
};

// The joint turns a transcript reports, in order.
inline std::vector<JointTurn> turnsIn(const std::string& transcript) {
    std::vector<JointTurn> turns;
    std::istringstream lines(transcript);
    std::string line;
    while (std::getline(lines, line)) {
        JointTurn turn;
        char tail;
        if (std::sscanf(line.c_str(), "rotate %lf along %d axi%c", &turn.degrees, &turn.joint, &tail) == 3)
            turns.push_back(turn);
    }
    return turns;
}

inline double linkLength(const LinkSegment& l) { return std::hypot(l.endX - l.startX, l.endY - l.startY); }
