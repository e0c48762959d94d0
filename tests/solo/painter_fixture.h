// A painter wired to a captured console and a refresh counter, plus the small
// helpers the painter tests share.
#pragma once

#include <cmath>
#include <regex>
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
    static const std::regex line(R"(rotate (-?[0-9.]+) along (-?[0-9]+) axis\n)");
    std::vector<JointTurn> turns;
    for (std::sregex_iterator it(transcript.begin(), transcript.end(), line), end; it != end; ++it)
        turns.push_back({std::stod((*it)[1]), std::stoi((*it)[2])});
    return turns;
}

inline double linkLength(const LinkSegment& l) { return std::hypot(l.endX - l.startX, l.endY - l.startY); }
