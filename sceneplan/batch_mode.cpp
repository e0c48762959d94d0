#include "sceneplan/batch_mode.h"

#include <algorithm>

#include "sceneplan/scene_file.h"
#include "sceneplan/scene_plan.h"

int runBatch(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    int status = 0;
    for (const std::string& file : files) {
        const SceneReading reading = readSceneFile(file);
        if (!reading.ok) {
            for (const std::string& line : readingErrors(file, reading)) err << line << "\n";
            err.flush();
            status = 2;
            continue;
        }
        // Only the routes are printed: no picture of the roadmap.
        const ScenePlan plan = planScene(reading.scene, RoadmapPicture::skip);
        if (!plan.roadmap.route.found && !plan.exact.found) {
            out << file << ": no route\n";
            status = std::max(status, 1);
        } else {
            // The roadmap finds a route exactly when one exists, so the two
            // agree; should they not, the missing one still says so.
            for (const auto& [name, route] :
                 {std::pair{"route", &plan.roadmap.route}, std::pair{"exact", &plan.exact}}) {
                if (route->found)
                    out << file << ": " << name << " " << routeText(*route) << "\n";
                else
                    out << file << ": " << name << " none\n";
            }
            if (!plan.roadmap.route.found || !plan.exact.found) status = std::max(status, 1);
        }
        out.flush();
    }
    return status;
}
