// The test side of a viewer: an outlet that records what the hub writes, and
// a reader of the new stream written from its description, independently of
// the client's reassembly.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hub/viewer_hub.h"
#include "wire/viewer_stream.h"

// What a fake connection has seen: every write started, and whether the hub
// closed it.
struct Wire {
    std::vector<std::string> writes;
    bool closed = false;

    std::string all() const {
        std::string text;
        for (const std::string& w : writes) text += w;
        return text;
    }
};

class FakeOutlet final : public ViewerOutlet {
public:
    explicit FakeOutlet(std::shared_ptr<Wire> wire) : wire_(std::move(wire)) {}
    void write(std::string bytes) override { wire_->writes.push_back(std::move(bytes)); }
    void close() override { wire_->closed = true; }

private:
    std::shared_ptr<Wire> wire_;
};

// A viewer's picture as it reads the new stream: the obstacles it was given
// (in order), the dots since the last clear token (in order, each once) and
// the last message.
struct ReadPicture {
    std::vector<CanvasObstacle> obstacles;
    std::vector<CanvasPoint> dots;
    std::string pose;
    int messages = 0;
    int clears = 0;
    int bad_dots = 0;   // tokens that start with '@' (or '!') but name no dot (or obstacle)
    bool whole = true;  // false: the text ends inside a token or a message
};

inline ReadPicture read_new_stream(const std::string& stream) {
    ReadPicture picture;
    std::set<std::pair<int, int>> seen;
    std::string message;
    int fields = 0;
    std::size_t at = 0;
    for (std::size_t space; (space = stream.find(' ', at)) != std::string::npos; at = space + 1) {
        const std::string token = stream.substr(at, space - at);
        if (fields == 0 && !token.empty() && token[0] == '@') {
            const std::optional<CanvasPoint> dot = parse_dot_token(token);
            if (!dot) ++picture.bad_dots;
            if (dot && seen.insert({dot->x, dot->y}).second) picture.dots.push_back(*dot);
            continue;
        }
        if (fields == 0 && token == "#clear") {
            picture.dots.clear();
            seen.clear();
            ++picture.clears;
            continue;
        }
        if (fields == 0 && !token.empty() && token[0] == '!') {
            const std::optional<CanvasObstacle> obstacle = parse_obstacle_token(token);
            if (!obstacle) ++picture.bad_dots;
            if (obstacle) picture.obstacles.push_back(*obstacle);
            continue;
        }
        message += token + " ";
        if (++fields == 5) {
            picture.pose = message;
            ++picture.messages;
            message.clear();
            fields = 0;
        }
    }
    picture.whole = at == stream.size() && fields == 0;
    return picture;
}
