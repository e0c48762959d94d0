// Every planner test starts from, and leaves, the start-up state of the global
// workspace, and reads the console lines through a captured console.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "clickplan/placement.h"
#include "clickplan/workspace.h"
#include "platform/console.h"

class PlannerTest : public ::testing::Test {
protected:
    void SetUp() override { resetWorkspace(); }
    void TearDown() override { resetWorkspace(); }

    // Left clicks in order, as the window would deliver them.
    void click(const std::vector<std::pair<int, int>>& clicks) {
        for (const auto& [x, y] : clicks) placeClick(x, y, console);
    }

    // The worked example: obstacles centred at (150, 150), (350, 300)
    // and (200, 400).
    void placeExampleObstacles() { click({{150, 150}, {350, 300}, {200, 400}}); }

    std::vector<std::string> consoleLines() const {
        std::vector<std::string> lines;
        std::istringstream in(console.text());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    CapturedConsole console;
};

// A square centred on (x, y) with half-side h, as makeSquare would fill it.
inline Square squareAt(int x, int y, int h) { return Square{x, y, x - h, y - h, x + h, y + h, 2 * h}; }

inline bool operator==(const Line& a, const Line& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}
inline bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y && a.kind == b.kind; }

inline std::ostream& operator<<(std::ostream& out, const Line& l) {
    return out << "Line(" << l.x1 << ", " << l.y1 << ", " << l.x2 << ", " << l.y2 << ")";
}
inline std::ostream& operator<<(std::ostream& out, const Point& p) {
    return out << "Point(" << p.x << ", " << p.y << ", kind " << p.kind << ")";
}
