// What the planner draws, as plain data: the eight layers of the
// obstacle glyph, the disc outline and the point styles. The GL shell only
// issues the calls for them, so the geometry is tested without a window.
#pragma once

#include <cstdint>
#include <vector>

#include "clickplan/workspace.h"

struct Colour {
    double r = 0;
    double g = 0;
    double b = 0;
};

struct GlyphVertex {
    int32_t x = 0;
    int32_t y = 0;
};

// One drawing call of the glyph, in drawing order.
struct GlyphShape {
    enum Kind { polygon, line, disc };
    Kind kind = polygon;
    Colour colour;
    std::vector<GlyphVertex> vertices;  // polygon: one GL_POLYGON, in order
    double lineWidth = 0;               // line: its own GL_LINES block, not truncated
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float cx = 0, cy = 0, radius = 0;  // disc: drawDisc's single-precision arguments
};

// The glyph of square s: offsets and radii are fractions of s.size computed in
// double; polygon coordinates are then truncated toward zero.
std::vector<GlyphShape> obstacleGlyph(const Square& s);

struct DiscVertex {
    double x = 0;
    double y = 0;
};

// The outline of drawDisc around its centre: a vertex at angle 0, then 100
// vertices at angles 0, t, ..., 99t with t the single-precision 0.062832, so
// the first vertex repeats and the last stops short of a full turn.
std::vector<DiscVertex> discVertices(float radius);

struct PointStyle {
    double size = 0;
    Colour colour;
};

// Start: size 15, orange; goal: size 15, light blue; roadmap point: size 5, grey.
PointStyle pointStyle(int32_t kind);
