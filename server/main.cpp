// tintlimb-server: the arm with its controls; every move is streamed to the
// viewers: the one client it waits for, or with --share any number who join
// at any time.
#include <FL/Fl.H>

#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include "arm/arm.h"
#include "platform/console.h"
#include "platform/descriptor_limit.h"
#include "server/fltk_handoffs.h"
#include "server/network_side.h"
#include "server/obstacle_guard.h"
#include "server/scene_obstacles.h"
#include "server/server_options.h"
#include "server/server_parts.h"
#include "server/window_side.h"

namespace {

// The canvas's obstacles, before any window or network, and their guard. A
// faulty scene file, or an obstacle that touches the arm in its start-up
// pose, is reported on standard error: nothing.
std::optional<ServerScene> read_scene(const ServerOptions& options) {
    ServerScene scene;
    if (options.scene_file) {
        const SceneObstacles read = read_scene_obstacles(*options.scene_file);
        if (!read.ok) {
            std::cerr << read.error << "\n";
            return std::nullopt;
        }
        scene.obstacles = read.obstacles;
    }
    scene.guard = std::make_shared<ObstacleGuard>(scene.obstacles, make_start_arm());
    if (const std::optional<int> line = scene.guard->touching(joint_angles(make_start_arm()))) {
        std::cerr << *options.scene_file << ":" << *line << ": the obstacle touches the arm in its start-up pose\n";
        return std::nullopt;
    }
    return scene;
}

// Every viewer, page and controller holds a descriptor.
void raise_open_files(Console& console) {
    const DescriptorLimit descriptors = raise_descriptor_limit();
    if (!descriptors.raised && descriptors.soft < kLowDescriptorLimit)
        console.print("Cannot raise the limit of open files from %llu to %llu (%s): fewer viewers may join\n",
                      static_cast<unsigned long long>(descriptors.soft),
                      static_cast<unsigned long long>(descriptors.hard),
                      descriptors.failure.c_str());
}

// Everything the program builds, torn down in the reverse order of its
// members: the network thread's side first, then the window's, whose
// hand-offs the network calls; the guard once its map is made (its planning
// threads keep it as long as they run); the consoles last, once every line
// is written.
class Server {
public:
    // Starts the consoles and the scene's map, which is made while the
    // server waits for its client.
    Server(const ServerOptions& options, ServerScene scene)
        : options_(options), consoles_(options.quiet), scene_(std::move(scene)) {
        scene_.guard->start_mapping(map_console_);
        raise_open_files(consoles_.console);
    }
    // A map still being made as the program ends says nothing more.
    ~Server() { map_console_.close(); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // 0, or the exit status once the failure is reported.
    int open_network() { return network_.open(scene_.obstacles, handoffs_.handoffs()); }

    void open_window() {
        window_ = std::make_unique<WindowSide>(
            options_, consoles_, mailboxes_, scene_, handoffs_.handoffs(), network_.control());
        window_->show();
    }

    // The network thread starts once the window is shown, and ends with it.
    int run() {
        network_.start();
        const int status = Fl::run();
        network_.stop();
        return status;
    }

private:
    const ServerOptions& options_;
    ServerConsoles consoles_;
    ClosingConsole map_console_{consoles_.console};
    ServerScene scene_;
    ServerMailboxes mailboxes_{consoles_.window_lines};
    FltkHandoffs handoffs_;
    std::unique_ptr<WindowSide> window_;
    NetworkSide network_{options_, consoles_, mailboxes_};
};

}  // namespace

int main(int argc, char** argv) {
    const ServerOptionsRead read = read_server_options(argc, argv, std::cout, std::cerr);
    if (!read.options) return read.exit_status;
    std::optional<ServerScene> scene = read_scene(*read.options);
    if (!scene) return 2;
    Server server(*read.options, std::move(*scene));
    if (const int status = server.open_network()) return status;
    server.open_window();
    return server.run();
}
