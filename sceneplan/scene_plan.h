// Both planners over one scene, and the lines that report their routes.
#pragma once

#include <string>

#include "sceneplan/cell_roadmap.h"
#include "sceneplan/scene.h"

struct ScenePlan {
    CellRoadmap roadmap;
    Route exact;
};

ScenePlan planScene(const Scene& scene, RoadmapPicture picture = RoadmapPicture::make);

// "LENGTH X,Y X,Y ...": the length with three decimals, then the waypoints.
std::string routeText(const Route& route);

// The window's report: "route 750.098 exact 712.345 ratio 1.053", or
// "no route" when the goal cannot be reached.
std::string comparisonLine(const Route& roadmapRoute, const Route& exactRoute);
