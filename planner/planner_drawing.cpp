/*
 * Turns the planner's state into immediate-mode OpenGL calls, either from the clicked planner's
 * global lists or from a Scene with its ScenePlan. Both pictures are layered purely by call order:
 * what is painted later covers what came before. Both share the obstacle and point helpers, which
 * set their own colours and sizes instead of relying on what the previous call left. Coordinates
 * are workspace units, so the caller must have set the projection, and it also clears and swaps
 * the buffers.
 */
#include "planner/planner_drawing.h"

#include <GL/gl.h>

#include <vector>

#include "clickplan/obstacle_glyph.h"

namespace {

void setColour(const Colour& c) { glColor3d(c.r, c.g, c.b); }

// Each line its own block, width and colour set again before every one.
void drawGreyLines(const std::vector<Line>& lines, GLfloat width, double grey) {
    for (const Line& l : lines) {
        glLineWidth(width);
        glColor3d(grey, grey, grey);
        glBegin(GL_LINES);
        glVertex2i(l.x1, l.y1);
        glVertex2i(l.x2, l.y2);
        glEnd();
    }
}

void drawSceneObstacle(const Obstacle& o) {
    const int32_t side = o.right - o.left;
    // The glyph needs a whole-number centre: left 10 and right 50 give side 40 and centre 30,
    // while an odd side would put the centre on a half unit.
    if (side == o.bottom - o.top && side % 2 == 0) {
        // A square, as the clicked planner makes them: the glyph.
        drawObstacle({o.left + side / 2, o.top + side / 2, o.left, o.top, o.right, o.bottom, side});
        return;
    }
    glColor3d(0.4, 0.4, 0.4);
    glRecti(o.left, o.top, o.right, o.bottom);
    glColor3d(0.8, 0.8, 0.8);
    glLineWidth(1.5f);
    glBegin(GL_LINE_LOOP);
    glVertex2i(o.left, o.top);
    glVertex2i(o.right, o.top);
    glVertex2i(o.right, o.bottom);
    glVertex2i(o.left, o.bottom);
    glEnd();
}

}  // namespace

void initGraphics() {
    glClearColor(1, 1, 1, 0);
    glShadeModel(GL_FLAT);
    glPointSize(10);
    glMatrixMode(GL_PROJECTION);
    glEnable(GL_POINT_SMOOTH);
}

void drawDisc(float cx, float cy, float r) {
    // The vertices are relative to the disc's centre, so the modelview matrix moves them into
    // place; push and pop keep the caller's matrix. The colour is whatever was set last.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(cx, cy, 0);
    glBegin(GL_POLYGON);
    for (const DiscVertex& v : discVertices(r)) glVertex2d(v.x, v.y);
    glEnd();
    glPopMatrix();
}

void drawObstacle(const Square& s) {
    // Shapes are painted in list order, so a later one covers an earlier one where they overlap.
    for (const GlyphShape& shape : obstacleGlyph(s)) {
        setColour(shape.colour);
        switch (shape.kind) {
        case GlyphShape::polygon:
            glBegin(GL_POLYGON);
            for (const GlyphVertex& v : shape.vertices) glVertex2i(v.x, v.y);
            glEnd();
            break;
        case GlyphShape::line:
            glLineWidth(static_cast<GLfloat>(shape.lineWidth));
            glBegin(GL_LINES);
            glVertex2d(shape.x1, shape.y1);
            glVertex2d(shape.x2, shape.y2);
            glEnd();
            break;
        case GlyphShape::disc:
            drawDisc(shape.cx, shape.cy, shape.radius);
            break;
        }
    }
}

void drawPoint(const Point& p) {
    const PointStyle style = pointStyle(p.kind);
    glPointSize(static_cast<GLfloat>(style.size));
    setColour(style.colour);
    glBegin(GL_POINTS);
    glVertex2i(p.x, p.y);
    glEnd();
}

void drawClickedWorkspace() {
    for (const Square& s : squares) drawObstacle(s);
    drawGreyLines(freeSegments, 1.5f, 0.8);
    drawGreyLines(edgeLines, 0.5f, 0.9);
    // Last to first, so that the start is drawn on top.
    for (auto p = points.rbegin(); p != points.rend(); ++p) drawPoint(*p);
    glColor3d(1, 0, 0);
    glLineWidth(2.5f);
    glBegin(GL_LINES);
    for (const Line& l : pathLines) {
        glVertex2i(l.x1, l.y1);
        glVertex2i(l.x2, l.y2);
    }
    glEnd();
}

void drawRoute(const Route& route, double r, double g, double b) {
    glColor3d(r, g, b);
    glLineWidth(2.5f);
    glBegin(GL_LINES);
    // Starting at 1 pairs each waypoint with the one before: three waypoints give segments 0-1 and
    // 1-2, and an empty route draws nothing.
    for (std::size_t k = 1; k < route.waypoints.size(); ++k) {
        glVertex2i(route.waypoints[k - 1].x, route.waypoints[k - 1].y);
        glVertex2i(route.waypoints[k].x, route.waypoints[k].y);
    }
    glEnd();
}

void drawScene(const Scene& scene, const ScenePlan& plan, bool withExactRoute) {
    for (const Obstacle& o : scene.obstacles) drawSceneObstacle(o);
    glLineWidth(1.5f);
    glColor3d(0.8, 0.8, 0.8);
    glBegin(GL_LINES);
    for (const FreeStretch& s : plan.roadmap.stretches) {
        glVertex2i(s.x, s.top);
        glVertex2i(s.x, s.bottom);
    }
    glEnd();
    glLineWidth(0.5f);
    glColor3d(0.9, 0.9, 0.9);
    glBegin(GL_LINES);
    // Links hold indexes into the same roadmap's nodes, so the two lists must come from one plan.
    for (const auto& [a, b] : plan.roadmap.links) {
        glVertex2i(plan.roadmap.nodes[a].x, plan.roadmap.nodes[a].y);
        glVertex2i(plan.roadmap.nodes[b].x, plan.roadmap.nodes[b].y);
    }
    glEnd();
    const PointStyle node = pointStyle(roadmapPoint);
    glPointSize(static_cast<GLfloat>(node.size));
    setColour(node.colour);
    glBegin(GL_POINTS);
    for (const Position& p : plan.roadmap.nodes) glVertex2i(p.x, p.y);
    glEnd();
    // The goal goes first so that the start stays visible where the two overlap; the routes then
    // run over both.
    drawPoint({scene.goal.x, scene.goal.y, goalPoint});
    drawPoint({scene.start.x, scene.start.y, startPoint});
    drawRoute(plan.roadmap.route, 1, 0, 0);
    if (withExactRoute) drawRoute(plan.exact, kExactRed, kExactGreen, kExactBlue);
}
