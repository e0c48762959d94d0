// The planner's OpenGL drawing: the clicked planner's picture from its global
// lists, and a planned scene's picture. Only the window program links this.
#pragma once

#include "clickplan/workspace.h"
#include "sceneplan/scene_plan.h"

void initGraphics();
void drawDisc(float cx, float cy, float r);
void drawObstacle(const Square& s);
void drawPoint(const Point& p);

// The clicked planner: squares, free segments, visible pairs, points, route.
void drawClickedWorkspace();

// A scene: obstacles (squares as the glyph, other rectangles flat), the free
// stretches, the roadmap, start and goal, the roadmap route in red and, when
// asked, the exact route over it in green.
void drawScene(const Scene& scene, const ScenePlan& plan, bool withExactRoute);

// A route as one block of thick lines in the given colour.
void drawRoute(const Route& route, double r, double g, double b);

// The exact route's colour.
constexpr double kExactRed = 0.0, kExactGreen = 0.6, kExactBlue = 0.2;
