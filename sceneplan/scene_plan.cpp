#include "sceneplan/scene_plan.h"

#include <cstdio>

#include "sceneplan/cell_columns.h"
#include "sceneplan/exact_route.h"

ScenePlan planScene(const Scene& scene, RoadmapPicture picture) {
    // Both planners start from the same vertical cut.
    const CellColumns columns = cutIntoColumns(scene);
    ScenePlan plan;
    plan.roadmap = planCellRoute(scene, columns, picture);
    // The roadmap's route is a free route, so it bounds the exact search;
    // with none, there is none at all and the cells say so at once.
    plan.exact = plan.roadmap.route.found ? planExactRoute(scene, columns, plan.roadmap.route.length)
                                          : planExactRoute(scene, columns);
    return plan;
}

namespace {

std::string threeDecimals(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

}  // namespace

std::string routeText(const Route& route) {
    std::string text = threeDecimals(route.length);
    for (const Position& p : route.waypoints) text += " " + std::to_string(p.x) + "," + std::to_string(p.y);
    return text;
}

std::string comparisonLine(const Route& roadmapRoute, const Route& exactRoute) {
    if (!roadmapRoute.found || !exactRoute.found) return "no route";
    std::string line = "route " + threeDecimals(roadmapRoute.length) + " exact " + threeDecimals(exactRoute.length);
    // Start and goal in one place: both routes are empty, and as long as each other.
    const double ratio = exactRoute.length > 0 ? roadmapRoute.length / exactRoute.length : 1.0;
    return line + " ratio " + threeDecimals(ratio);
}
