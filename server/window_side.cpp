#include "server/window_side.h"

#include <FL/Fl.H>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "canvas/arm_window.h"
#include "canvas/window_picture.h"
#include "platform/ticks.h"
#include "server/viewer_status.h"
#include "web/web_service.h"

namespace {

// What the executor acts on: the panel's arm, the mailbox, the window's
// refresh, console and lines, the scene's guard and planners, and the
// control port for the answers (control: none without --control).
ControlLinks control_links(ServerPanel& panel, ServerMailboxes& mailboxes, HeldRefresh& refresh, HeldConsole& console,
                           ServerWindow& window, WindowHandoffs& handoffs, const ServerScene& scene,
                           ControlService* control) {
    const std::shared_ptr<ObstacleGuard> guard = scene.guard;
    MotionCheck blocked_by;
    if (!scene.obstacles.empty())
        blocked_by = [guard](const JointAngles& from, const JointAngles& to) {
            return guard->motion_blocked(from, to);
        };
    ControlLinks links{panel,
                       mailboxes.control_queue,
                       refresh,
                       [control](uint64_t lease, std::string answer) {
                           if (control) control->answer(lease, std::move(answer));
                       },
                       [&window](bool painting) { show_painting(window, painting); },
                       &console,
                       [] {
                           using namespace std::chrono;
                           return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
                       },
                       blocked_by,
                       [guard](const JointAngles& start, WorldPoint target) { return guard->plan(start, target); }};
    links.plan_pose = [guard](const JointAngles& start, const JointAngles& goal) {
        return guard->plan_to_pose(start, goal);
    };
    links.notice = [&handoffs](const std::string& text) { handoffs.notify(text); };
    if (control) {
        links.watch = [control](uint64_t lease, bool on) { control->watch(lease, on); };
        links.release = [control](uint64_t lease) { control->release(lease); };
    }
    return links;
}

}  // namespace

WindowSide::WindowSide(const ServerOptions& options, ServerConsoles& consoles, ServerMailboxes& mailboxes,
                       const ServerScene& scene, WindowHandoffs& handoffs, ControlService* control)
    : session_(consoles.window_lines, refresh_),
      executor_(control_links(panel_, mailboxes, refresh_, consoles.window_held, window_, handoffs, scene, control)) {
    place_obstacles(scene);
    wire_panel(mailboxes.link, options.control ? &mailboxes.board : nullptr);
    window_ = build_server_window(panel_);
    wire_window(consoles, handoffs);
    executor_.set_speeds(options.tip_speed, options.joint_speed);
}

// The canvas's obstacles under the trail; a move by hand into one is refused.
void WindowSide::place_obstacles(const ServerScene& scene) {
    session_.obstacles = scene.obstacles;
    if (session_.obstacles.empty()) return;
    const std::shared_ptr<ObstacleGuard> guard = scene.guard;
    session_.blocked_by = [guard](const Arm& before, const Arm& after) {
        return guard->hand_move_blocked(before, after);
    };
}

// Every move by hand or by a controller publishes the arm to the viewers and
// posts it to the control port's board (board: none without --control).
void WindowSide::wire_panel(ServerLink& link, ArmBoard* board) {
    panel_.board = board;
    report_arm_state(panel_);
    panel_.publish_state = [this, &link] {
        queue_joint_state(link, session_.arm, session_.paint_trail, session_.painting, panel_.delayed_send);
        report_arm_state(panel_);
    };
    session_.on_reached = panel_.publish_state;
    panel_.publish_clear = [this, &link] { queue_clear(link, session_.paint_trail, panel_.delayed_send); };
}

// The window's ends: Ctrl+S, moves by hand and the Shift press, Release, and
// the lines the hand-offs fill.
void WindowSide::wire_window(ServerConsoles& consoles, WindowHandoffs& handoffs) {
    Console& window_lines = consoles.window_lines;
    window_.window->on_save_key = [this, &window_lines] {
        save_window_picture(*window_.window, "server", window_lines);
    };
    session_.on_hand_move = [this] { executor_.moved_by_hand(); };
    session_.on_shift_press = [this, &handoffs](int x, int y) {
        executor_.go_by_hand(x, y, ticks_since_start());
        handoffs.run_control();
    };
    session_.on_blocked = [&handoffs](int obstacle) {
        handoffs.notify("Blocked by obstacle " + std::to_string(obstacle));
    };
    panel_.release_controller = [this, &handoffs] {
        executor_.release_by_hand();
        handoffs.run_control();
    };
    handoffs.run_commands = [this](uint32_t now) {
        const bool busy = executor_.run(now);
        return ControlRun{busy, busy && executor_.behind(), executor_.holder()};
    };
    handoffs.lines.controller = [this](const std::string& holder) {
        show_controller(window_, holder);
        note_controller_for_pages(holder);
    };
    handoffs.lines.notice = [this](const std::string& text) { show_notice(window_, text); };
    handoffs.lines.viewers = [this](const ViewerCounts& counts) { show_viewers(window_, viewer_status_text(counts)); };
    show_viewers(window_, viewer_status_text(ViewerCounts{}));
}

void WindowSide::show() {
    Fl::lock();  // lets the network thread wake the event loop
    window_.window->show();
}
