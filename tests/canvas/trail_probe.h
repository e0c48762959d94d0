// What both trail probes share: a seeded stream of reachable dots and the
// steps that bring a window to its final picture.
//
// A probe builds a program's real window, paints a seeded trail and poses the
// arm, partly before the window is first shown and partly after (one batch of
// dots per redraw), and optionally hides the window and shows it again (a new
// X window) with more dots painted while it was hidden. It then prints "ready"
// and runs the event loop. "dotwise" swaps the trail widget for one that draws
// every dot in order on every redraw, as the programs did before they kept an
// image: the reference picture.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string_view>

#include "arm/paint_trail.h"
#include "platform/console.h"

namespace trail_probe {

// Dots of tips spread over the disc of radius 325 around joint 1, down to 50
// below it, with repeats left to the trail.
class DotStream {
public:
    explicit DotStream(unsigned seed) : random_(seed) {}
    CanvasPoint next() {
        std::uniform_real_distribution<double> coordinate(-325.0, 325.0);
        for (;;) {
            const double x = coordinate(random_), y = coordinate(random_);
            if (x * x + y * y <= 325.0 * 325.0 && y >= -50.0) return dot_at(x, y);
        }
    }
    std::mt19937& random() { return random_; }

private:
    std::mt19937 random_;
};

inline void settle() {
    for (int i = 0; i < 30; ++i) Fl::check();
}

// Puts replacement where the window's child `original` was.
inline void swap_child(Fl_Window& window, Fl_Widget* original, Fl_Widget* replacement) {
    const int at = window.find(original);
    window.remove(original);
    window.insert(*replacement, at);
}

struct Steps {
    Fl_Window* window;
    PaintTrail* trail;
    std::function<void(std::mt19937&)> move;  // one real move of the program (brush down)
};

// argv: <dotwise|kept> <seed> <drawn|reshown>
inline int run(const Steps& steps, DotStream& dots, const char* phase) {
    for (int i = 0; i < 20000; ++i) steps.trail->add(dots.next());
    steps.window->show();
    settle();
    for (int batch = 0; batch < 10; ++batch) {  // new dots over a drawn window
        for (int i = 0; i < 200; ++i) steps.trail->add(dots.next());
        Fl::redraw();
        Fl::check();
        steps.move(dots.random());
    }
    if (!std::strcmp(phase, "reshown")) {
        steps.window->hide();
        settle();
        for (int i = 0; i < 3000; ++i) steps.trail->add(dots.next());
        steps.window->show();
        settle();
        for (int i = 0; i < 20; ++i) steps.move(dots.random());
    }
    Fl::redraw();
    settle();
    std::printf("ready %zu\n", steps.trail->size());
    std::fflush(stdout);
    return Fl::run();
}

}  // namespace trail_probe
