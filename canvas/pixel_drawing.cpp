/*
 * Turns plain pixel data into FLTK drawing calls, so it must run where FLTK has a current drawing
 * surface, such as a widget's draw().
 */
#include "canvas/pixel_drawing.h"

#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

void draw_white_lines(const PixelLine* lines, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        fl_color(FL_WHITE);
        fl_line(lines[i].x1, lines[i].y1, lines[i].x2, lines[i].y2);
    }
}

void draw_white_discs(const PixelDisc* discs, std::size_t count) {
    fl_color(255, 255, 255);
    for (std::size_t i = 0; i < count; ++i)
        fl_pie(discs[i].corner.x, discs[i].corner.y, discs[i].diameter, discs[i].diameter, 0, 360);
}

namespace {
void fill_box(const PixelBox& box, RgbColour colour) {
    // A box cut away completely has no size; returning early also leaves the current colour as it
    // was.
    if (box.w <= 0 || box.h <= 0) return;
    fl_color(colour.red, colour.green, colour.blue);
    fl_rectf(box.x, box.y, box.w, box.h);
}
}  // namespace

void draw_obstacles(const std::vector<CanvasObstacle>& obstacles, int width, int height) {
    for (const CanvasObstacle& obstacle : obstacles) {
        const ObstaclePicture picture = picture_obstacle(obstacle, width, height);
        fill_box(picture.outline, kObstacleOutline);
        // Order matters: the fill covers all but the rim. An obstacle from 10 to 20 has an
        // 11-pixel outline box at 10 and a 9-pixel inside at 11.
        fill_box(picture.inside, kObstacleFill);
    }
}
