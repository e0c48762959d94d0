// The picture under an arm: the window's background, every widget created
// before the widget that draws the trail, the obstacles and the trail's dots,
// kept in an
// offscreen image. Dots are only ever appended, so a move paints at most its
// one new dot into the image and a redraw is one copy, however long the trail.
#pragma once

#include <cstddef>
#include <vector>

#include <FL/Fl_Widget.H>

#include "arm/canvas_obstacle.h"
#include "arm/paint_trail.h"

class TrailBackdrop {
public:
    TrailBackdrop() = default;
    TrailBackdrop(const TrailBackdrop&) = delete;
    TrailBackdrop& operator=(const TrailBackdrop&) = delete;
    ~TrailBackdrop();

    // Called from the trail widget's draw(), in place of drawing the widgets
    // below it and the dots: brings the image up to date and copies it over
    // the whole window. The widget must be a direct child of its window; the
    // dots are 10 x 10 white discs whose boxes start at the stored points. A
    // trail that has been cleared since the last draw is drawn afresh, as is
    // the whole image when the obstacles differ from those last drawn.
    void draw(const Fl_Widget& trail_widget, const PaintTrail& trail,
              const std::vector<CanvasObstacle>& obstacles = {});

private:
    void draw_beneath(const Fl_Widget& trail_widget);
    void draw_dots_from(std::size_t first, const std::vector<CanvasPoint>& dots);

    unsigned long image_ = 0;   // the Fl_Offscreen (an X pixmap); 0 until first drawn
    unsigned long window_ = 0;  // the X window it was built for: a new one rebuilds it
    int width_ = 0;
    int height_ = 0;
    std::size_t dots_drawn_ = 0;    // dots[0 .. dots_drawn_) are in the image
    std::size_t trail_clears_ = 0;  // the trail's clears() when they were drawn
    std::vector<CanvasObstacle> obstacles_drawn_;
};
