/*
 * Copies the clicked planner's globals into scene values without changing them. It relies on
 * placeClick adding the start before the roadmap points and the goal after them.
 */
#include "clickplan/clicked_scene.h"

Scene sceneFromSquares(const std::vector<Square>& squares, Position start, Position goal) {
    Scene scene;
    for (const Square& s : squares) scene.obstacles.push_back({s.left, s.top, s.right, s.bottom});
    scene.start = start;
    scene.goal = goal;
    return scene;
}

bool clickedSceneComplete() { return clickCount >= 5 && points.size() >= 2; }

Scene clickedScene() {
    return sceneFromSquares(squares, {points.front().x, points.front().y}, {points.back().x, points.back().y});
}

Route clickedRoute() {
    Route route;
    if (pathLines.empty()) return route;
    route.found = true;
    // Each line runs from a node to its parent, goal end first, so both are reversed: lines G to A
    // and A to S give S, A, G.
    for (auto l = pathLines.rbegin(); l != pathLines.rend(); ++l) {
        if (route.waypoints.empty()) route.waypoints.push_back({l->x2, l->y2});
        route.waypoints.push_back({l->x1, l->y1});
    }
    route.length = pathLength(route.waypoints);
    return route;
}
