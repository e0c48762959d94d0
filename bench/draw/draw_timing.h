// What both draw benchmarks share: a trail of N reachable dots, the timing of
// one move up to the X server's drawing of it, and the table they print.
//
// Run under an X server (e.g. xvfb-run -s "-screen 0 1280x1024x24"):
//   canvas_draw_bench [server] [client] [--moves M] [--sizes N,N,...]
//   painter_draw_bench [--moves M] [--sizes N,N,...]
// A move is the model update with the duplicate test of the new tip dot, then
// the refresh (Fl::redraw, Fl::check); XSync waits until the X server has
// drawn it. Prints, per program and trail size, the median move time and its
// ratio to the median with an empty trail.
#pragma once

#include <FL/Fl.H>
#include <FL/x.H>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "arm/paint_trail.h"
#include "platform/console.h"

namespace draw_bench {

// N distinct dots the brush could leave: tips spread evenly over the disc of
// radius 325 around joint 1, down to 50 below it.
inline void fill_trail(PaintTrail& trail, std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(-325.0, 325.0);
    while (trail.size() < n) {
        const double x = coordinate(random), y = coordinate(random);
        if (x * x + y * y > 325.0 * 325.0 || y < -50.0) continue;
        trail.add(dot_at(x, y));
    }
}

// Lets the toolkit map the window and draw it whole before timing starts.
inline void settle() {
    for (int i = 0; i < 20; ++i) {
        Fl::check();
        XSync(fl_display, False);
    }
}

inline double median_move_ms(const std::function<void(int)>& move, int moves) {
    for (int i = 0; i < 5; ++i) move(i);  // warm-up: the two tip dots exist after this
    XSync(fl_display, False);
    std::vector<double> times;
    for (int i = 0; i < moves; ++i) {
        const auto start = std::chrono::steady_clock::now();
        move(i);
        XSync(fl_display, False);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

// Runs the named timers for every size; argv as described at the top.
inline int run(int argc, char** argv, const std::map<std::string, std::function<double(std::size_t, int)>>& timers) {
    std::vector<std::string> programs;
    std::vector<std::size_t> sizes = {0, 1000, 10000, 100000, 150000};
    int moves = 200;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--moves") && i + 1 < argc) {
            moves = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--sizes") && i + 1 < argc) {
            sizes.clear();
            for (const char* p = argv[++i]; p; p = std::strchr(p, ',')) {
                if (*p == ',') ++p;
                sizes.push_back(std::strtoul(p, nullptr, 10));
            }
        } else if (timers.count(argv[i])) {
            programs.push_back(argv[i]);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (programs.empty())
        for (const auto& timer : timers) programs.push_back(timer.first);
    fl_open_display();

    std::printf("%-8s %8s %12s %8s\n", "program", "dots", "median ms", "ratio");
    for (const std::string& program : programs) {
        double empty = 0;
        for (std::size_t dots : sizes) {
            const double ms = timers.at(program)(dots, moves);
            if (dots == 0) empty = ms;
            std::printf("%-8s %8zu %12.3f %8.2f\n", program.c_str(), dots, ms, empty > 0 ? ms / empty : 0.0);
            std::fflush(stdout);
        }
    }
    return 0;
}

}  // namespace draw_bench
