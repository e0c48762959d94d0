// The planner at scale, on the seeded separated scenes of separated_scenes.h:
//   planner_scale write DIR    writes the scenes as files, for timing whole
//                              --batch runs (bench/planner/scale_batch.sh)
//   planner_scale [RUNS]       plans each scene RUNS times (default 5) in this
//                              process and prints per scene the median time
//                              of the roadmap (with the window's picture), of
//                              the exact route (unbounded) and of both as
//                              --batch plans them, the two lengths and their
//                              ratio; then the ratio's median and worst, and
//                              the fit of time against obstacles (t ~ n^k)
//                              over the scenes with a route.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/planner/separated_scenes.h"
#include "sceneplan/cell_roadmap.h"
#include "sceneplan/exact_route.h"
#include "sceneplan/scene_file.h"
#include "sceneplan/scene_plan.h"

namespace {

using separated_scenes::SceneShape;

struct NamedScene {
    std::string name;
    SceneShape shape;
};

std::vector<NamedScene> scaleScenes() {
    std::vector<NamedScene> list;
    for (int n : {1000, 3000, 10000}) list.push_back({"sep-" + std::to_string(n), {10000, n, false, 1}});
    for (int n : {1000, 3000}) list.push_back({"walled-" + std::to_string(n), {10000, n, true, 1}});
    for (uint32_t seed = 1; seed <= 20; ++seed)
        list.push_back({"small-" + std::to_string(seed), {1000, 40, false, seed}});
    return list;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <typename Work>
double millisecondsOf(Work&& work) {
    const auto from = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

int writeScenes(const std::string& directory) {
    for (const NamedScene& s : scaleScenes()) {
        const std::string path = directory + "/" + s.name + ".scene";
        FILE* file = std::fopen(path.c_str(), "w");
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        const std::string text = formatScene(separated_scenes::separatedScene(s.shape));
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    return 0;
}

int measure(int runs) {
    std::vector<double> ratios, logN, logT;
    std::printf("%-10s %6s %10s %10s %10s %12s %12s %7s\n",
                "scene",
                "n",
                "roadmap_ms",
                "exact_ms",
                "both_ms",
                "roadmap",
                "exact",
                "ratio");
    for (const NamedScene& s : scaleScenes()) {
        const Scene scene = separated_scenes::separatedScene(s.shape);
        std::vector<double> roadmapMs, exactMs, bothMs;
        ScenePlan plan;
        for (int r = 0; r < runs; ++r) {
            roadmapMs.push_back(millisecondsOf([&] { plan.roadmap = planCellRoute(scene); }));
            exactMs.push_back(millisecondsOf([&] { plan.exact = planExactRoute(scene); }));
            bothMs.push_back(millisecondsOf([&] { plan = planScene(scene, RoadmapPicture::skip); }));
        }
        const bool found = plan.roadmap.route.found && plan.exact.found;
        const double ratio = found && plan.exact.length > 0 ? plan.roadmap.route.length / plan.exact.length : 0;
        if (found) ratios.push_back(ratio);
        std::printf("%-10s %6zu %10.2f %10.2f %10.2f %12.3f %12.6f %7.3f\n",
                    s.name.c_str(),
                    scene.obstacles.size(),
                    median(roadmapMs),
                    median(exactMs),
                    median(bothMs),
                    found ? plan.roadmap.route.length : -1.0,
                    found ? plan.exact.length : -1.0,
                    ratio);
        if (found && s.shape.size == 10000) {
            logN.push_back(std::log(static_cast<double>(scene.obstacles.size())));
            logT.push_back(std::log(median(bothMs)));
        }
    }
    if (!ratios.empty())
        std::printf("ratio roadmap/exact: median %.3f worst %.3f over %zu scenes\n",
                    median(ratios),
                    *std::max_element(ratios.begin(), ratios.end()),
                    ratios.size());
    if (logN.size() >= 2) {
        // Least squares of log t against log n.
        const double k = static_cast<double>(logN.size());
        double sn = 0, st = 0, snn = 0, snt = 0;
        for (std::size_t i = 0; i < logN.size(); ++i)
            sn += logN[i], st += logT[i], snn += logN[i] * logN[i], snt += logN[i] * logT[i];
        std::printf("fit: time ~ n^%.2f (scenes with a route, whole plan)\n",
                    (k * snt - sn * st) / (k * snn - sn * sn));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "write") return writeScenes(argv[2]);
    const int runs = argc == 2 ? std::max(1, std::atoi(argv[1])) : 5;
    return measure(runs);
}
