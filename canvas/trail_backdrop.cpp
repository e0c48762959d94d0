#include "canvas/trail_backdrop.h"

#include <algorithm>
#include <type_traits>

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "canvas/pixel_drawing.h"

static_assert(std::is_same<Fl_Offscreen, unsigned long>::value, "the image is kept as an X pixmap id");

TrailBackdrop::~TrailBackdrop() {
    if (image_ && fl_display) fl_delete_offscreen(image_);
}

void TrailBackdrop::draw(const Fl_Widget& trail_widget, const PaintTrail& trail,
                         const std::vector<CanvasObstacle>& obstacles) {
    const std::vector<CanvasPoint>& dots = trail.dots();
    Fl_Window* window = trail_widget.window();
    // Rebuilt whole when there is none yet, when the window is a new one
    // (shown again after a hide), when it changed size, and on an expose: what
    // the window showed may be gone, and the image is rebuilt with it. Also
    // when the trail has been cleared since (a client starting over), however
    // many dots it has gained again.
    const bool whole =
        image_ == 0 || window_ != fl_xid(window) || width_ != window->w() || height_ != window->h() ||
        (window->damage() & FL_DAMAGE_EXPOSE) != 0 || dots_drawn_ > dots.size() || trail_clears_ != trail.clears() ||
        !std::equal(
            obstacles.begin(), obstacles.end(), obstacles_drawn_.begin(), obstacles_drawn_.end(), same_rectangle);
    if (whole) {
        if (image_ && (width_ != window->w() || height_ != window->h())) {
            fl_delete_offscreen(image_);
            image_ = 0;
        }
        width_ = window->w();
        height_ = window->h();
        if (!image_) image_ = fl_create_offscreen(width_, height_);
        window_ = fl_xid(window);
        draw_beneath(trail_widget);
        fl_begin_offscreen(image_);
        draw_obstacles(obstacles, width_, height_);
        fl_end_offscreen();
        obstacles_drawn_ = obstacles;
        dots_drawn_ = 0;
        trail_clears_ = trail.clears();
    }
    if (dots_drawn_ < dots.size()) {
        draw_dots_from(dots_drawn_, dots);
        dots_drawn_ = dots.size();
    }
    fl_copy_offscreen(0, 0, width_, height_, image_, 0, 0);
}

// The window's own box, then each earlier sibling in creation order, as the
// window draws them: the same picture the window has under the trail.
void TrailBackdrop::draw_beneath(const Fl_Widget& trail_widget) {
    const Fl_Window* window = trail_widget.window();
    const Fl_Group* group = trail_widget.parent();
    fl_begin_offscreen(image_);
    fl_draw_box(window->box(), 0, 0, width_, height_, window->color());
    for (int i = 0; i < group->children() && group->child(i) != &trail_widget; ++i) {
        Fl_Widget* below = group->child(i);
        if (below->visible()) below->draw();
    }
    fl_end_offscreen();
}

void TrailBackdrop::draw_dots_from(std::size_t first, const std::vector<CanvasPoint>& dots) {
    fl_begin_offscreen(image_);
    fl_color(FL_WHITE);
    for (std::size_t i = first; i < dots.size(); ++i) fl_pie(dots[i].x, dots[i].y, 10, 10, 0, 360);
    fl_end_offscreen();
}
