// What a viewer makes of the tokens of the new stream, as plain values: the
// pose (the last message), the dots as a set, the obstacles. Enough to tell
// whether a stitched feed shows the server's picture.
#pragma once

#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct PictureModel {
    std::string pose;
    std::set<std::pair<int, int>> dots;
    std::vector<std::string> obstacles;
    bool in_obstacle_run = false;

    // tokens are whole: messages of five fields, '@', '!' and '#clear' tokens.
    void apply(std::string_view tokens) {
        std::istringstream in{std::string(tokens)};
        std::string word;
        std::vector<std::string> fields;
        while (in >> word) {
            if (fields.empty() && word[0] == '@') {
                int x = 0, y = 0;
                if (std::sscanf(word.c_str(), "@%d,%d", &x, &y) == 2) dots.insert({x, y});
                in_obstacle_run = false;
                continue;
            }
            if (fields.empty() && word[0] == '!') {
                if (!in_obstacle_run) obstacles.clear();
                obstacles.push_back(word);
                in_obstacle_run = true;
                continue;
            }
            in_obstacle_run = false;
            if (fields.empty() && word == "#clear") {
                dots.clear();
                continue;
            }
            fields.push_back(word);
            if (fields.size() == 5) {
                pose.clear();
                for (const std::string& field : fields) pose += field + " ";
                fields.clear();
            }
        }
    }
    void restart() { *this = PictureModel{}; }
    bool operator==(const PictureModel& o) const {
        return pose == o.pose && dots == o.dots && obstacles == o.obstacles;
    }
};
