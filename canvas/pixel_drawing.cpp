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
