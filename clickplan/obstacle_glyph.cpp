/*
 * Computes the planner's drawings as shapes and vertices without making any GL call. obstacleGlyph
 * scales its offsets and radii by the square's size and appends the shapes back to front, so later
 * ones cover earlier ones. discVertices works relative to the disc's centre, so whoever draws the
 * disc must add the position.
 */
#include "clickplan/obstacle_glyph.h"

#include <cmath>

namespace {

const Colour darkGrey{0.4, 0.4, 0.4};
const Colour lightGrey{0.8, 0.8, 0.8};
const Colour rose{1.0, 0.3, 0.4};

// The cast drops the fraction toward zero: 107.5 becomes 107, but -2.5 becomes -2, so corners at
// negative coordinates shift the opposite way.
int32_t truncated(double v) { return static_cast<int32_t>(v); }

GlyphShape polygon(const Colour& colour, std::initializer_list<std::pair<double, double>> corners) {
    // Only the fields for the shape's kind are filled in; the others keep their defaults, so a
    // reader must check kind first.
    GlyphShape shape;
    shape.kind = GlyphShape::polygon;
    shape.colour = colour;
    for (const auto& [x, y] : corners) shape.vertices.push_back({truncated(x), truncated(y)});
    return shape;
}

GlyphShape line(const Colour& colour, double width, double x1, double y1, double x2, double y2) {
    GlyphShape shape;
    shape.kind = GlyphShape::line;
    shape.colour = colour;
    shape.lineWidth = width;
    shape.x1 = x1;
    shape.y1 = y1;
    shape.x2 = x2;
    shape.y2 = y2;
    return shape;
}

GlyphShape disc(const Colour& colour, double cx, double cy, double radius) {
    GlyphShape shape;
    shape.kind = GlyphShape::disc;
    shape.colour = colour;
    shape.cx = static_cast<float>(cx);
    shape.cy = static_cast<float>(cy);
    shape.radius = static_cast<float>(radius);
    return shape;
}

}  // namespace

std::vector<GlyphShape> obstacleGlyph(const Square& sq) {
    const double s = sq.size;
    const double L = sq.left, T = sq.top, R = sq.right, B = sq.bottom;
    const double x = sq.x, y = sq.y;
    // A fraction f of the size.
    auto f = [s](double fraction) { return fraction * s; };

    std::vector<GlyphShape> glyph;
    // 1: the inset square.
    glyph.push_back(polygon(darkGrey,
                            {{L + f(0.05), T + f(0.05)},
                             {L + f(0.05), B - f(0.05)},
                             {R - f(0.05), B - f(0.05)},
                             {R - f(0.05), T + f(0.05)}}));
    // 2: the corner squares.
    glyph.push_back(polygon(lightGrey, {{L, T}, {L, T + f(0.35)}, {L + f(0.35), T + f(0.35)}, {L + f(0.35), T}}));
    glyph.push_back(polygon(lightGrey, {{L, B}, {L, B - f(0.35)}, {L + f(0.35), B - f(0.35)}, {L + f(0.35), B}}));
    glyph.push_back(polygon(lightGrey, {{R, B}, {R, B - f(0.35)}, {R - f(0.35), B - f(0.35)}, {R - f(0.35), B}}));
    glyph.push_back(polygon(lightGrey, {{R, T}, {R, T + f(0.35)}, {R - f(0.35), T + f(0.35)}, {R - f(0.35), T}}));
    // 3: the bars from the sides to the centre.
    glyph.push_back(
        polygon(lightGrey, {{L + f(0.4), T + f(0.02)}, {L + f(0.4), y}, {R - f(0.4), y}, {R - f(0.4), T + f(0.02)}}));
    // The bars span 0.4 to 0.6 of the side and the corner squares end at 0.35, which leaves a dark
    // strip 0.05 wide between them: 10 units for a size of 200.
    glyph.push_back(
        polygon(lightGrey, {{L + f(0.02), T + f(0.4)}, {L + f(0.02), B - f(0.4)}, {x, B - f(0.4)}, {x, T + f(0.4)}}));
    glyph.push_back(
        polygon(lightGrey, {{L + f(0.4), B - f(0.02)}, {L + f(0.4), y}, {R - f(0.4), y}, {R - f(0.4), B - f(0.02)}}));
    glyph.push_back(
        polygon(lightGrey, {{R - f(0.02), T + f(0.4)}, {R - f(0.02), B - f(0.4)}, {x, B - f(0.4)}, {x, T + f(0.4)}}));
    // 4: the large disc.
    glyph.push_back(disc(darkGrey, x, y, f(0.38)));
    // 5: the cross.
    glyph.push_back(line(rose, f(0.03), x, T + f(0.12), x, B - f(0.12)));
    // The arms end 0.12 in from the sides, which is 0.5 - 0.12 = 0.38 from the centre, exactly the
    // large disc's radius. Changing one fraction means changing the other.
    glyph.push_back(line(rose, f(0.03), L + f(0.12), y, R - f(0.12), y));
    // 6: the small disc.
    glyph.push_back(disc(lightGrey, x, y, f(0.2)));
    // 7: the eyes.
    glyph.push_back(disc(rose, x - f(0.05), y - f(0.05), f(0.07)));
    // The eyes' centres are 0.1 apart with a radius of 0.07, so the two discs overlap. They reach
    // about 0.14 from the centre and so stay within the small disc's 0.2.
    glyph.push_back(disc(rose, x + f(0.05), y - f(0.05), f(0.07)));
    // 8: the mouth.
    glyph.push_back(polygon(rose, {{x - f(0.12), y - f(0.03)}, {x + f(0.12), y - f(0.03)}, {x, y + f(0.13)}}));
    return glyph;
}

std::vector<DiscVertex> discVertices(float radius) {
    const float step = 0.062832f;
    std::vector<DiscVertex> vertices;
    vertices.reserve(101);
    vertices.push_back({radius * std::cos(0.0), radius * std::sin(0.0)});
    double angle = 0;
    for (int k = 0; k < 100; ++k) {
        vertices.push_back({radius * std::cos(angle), radius * std::sin(angle)});
        // The angle is summed in double, but from a step already rounded to float; a double step
        // would move the vertices slightly.
        angle += step;
    }
    return vertices;
}

PointStyle pointStyle(int32_t kind) {
    if (kind == startPoint) return {15, {1.0, 0.5, 0.0}};
    if (kind == goalPoint) return {15, {0.4, 0.7, 1.0}};
    // Any kind other than start or goal gets this style.
    return {5, {0.7, 0.7, 0.7}};
}
