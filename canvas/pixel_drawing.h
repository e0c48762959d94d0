// Draws the window-pixel primitives of an arm picture: white one-pixel lines
// (the colour set again before each, as the canvas has always drawn them) and
// white discs; and the obstacles' boxes.
#pragma once

#include <cstddef>
#include <vector>

#include "canvas/arm_picture.h"
#include "canvas/obstacle_picture.h"

void draw_white_lines(const PixelLine* lines, std::size_t count);
void draw_white_discs(const PixelDisc* discs, std::size_t count);
// Each obstacle as picture_obstacle gives it, on a canvas of width x height.
void draw_obstacles(const std::vector<CanvasObstacle>& obstacles, int width, int height);

template <class Lines>
void draw_white_lines(const Lines& lines) {
    draw_white_lines(lines.data(), lines.size());
}

template <class Discs>
void draw_white_discs(const Discs& discs) {
    draw_white_discs(discs.data(), discs.size());
}
