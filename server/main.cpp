// tintlimb-server: the arm with its controls; every move is streamed to the
// viewers: the one client it waits for, or with --share any number who join
// at any time.
#include <FL/Fl.H>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "canvas/canvas_window.h"
#include "canvas/window_picture.h"
#include "control/arm_report.h"
#include "control/control_token.h"
#include "mqtt/broker_publisher.h"
#include "net/control_service.h"
#include "net/sender.h"
#include "net/viewer_service.h"
#include "net/web_service.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/console_outlet.h"
#include "platform/data_files.h"
#include "platform/descriptor_limit.h"
#include "platform/held_console.h"
#include "platform/local_addresses.h"
#include "platform/tcp_link.h"
#include "platform/ticks.h"
#include "server/broker_options.h"
#include "server/control_executor.h"
#include "server/obstacle_guard.h"
#include "server/quiet_console.h"
#include "server/scene_obstacles.h"
#include "server/server_window.h"
#include "server/share_announcement.h"
#include "server/status_notice.h"
#include "server/viewer_status.h"
#include "web/web_routes.h"

namespace {

const ProgramAbout kAbout{"tintlimb-server",
                          "Usage: tintlimb-server [OPTION]...\n"
                          "A simulated three-joint arm holding a brush over a canvas. Waits for one\n"
                          "client (tintlimb-client) on TCP port 27015, then opens its window and sends\n"
                          "the client every new arm state. Ctrl+S saves the window's picture as a PNG\n"
                          "file in the working directory.\n"
                          "\n"
                          "      --share            open the window at once and let viewers join at any\n"
                          "                         time, over IPv6 and IPv4; each sees the whole\n"
                          "                         picture when it joins, then every move\n"
                          "      --bind ADDR        with --share: listen on this address only\n"
                          "                         (for example 127.0.0.1)\n"
                          "      --max-viewers N    with --share: at most N viewers at once (default 16)\n"
                          "      --max-per-address N  with --share: at most N viewers (desktop and web\n"
                          "                         together) from one address (default 4)\n"
                          "      --port N           the TCP port (default 27015)\n"
                          "      --web PORT         with --share: also serve a live view of the canvas to\n"
                          "                         browsers at http://HOST:PORT/\n"
                          "      --mqtt URL         with --share: also publish the arm to the MQTT broker\n"
                          "                         at URL (mqtt://HOST[:PORT], port 1883 unless told,\n"
                          "                         or mqtts://HOST[:PORT] for TLS, port 8883)\n"
                          "                         under tintlimb/NAME/ (see docs/MQTT.md)\n"
                          "      --mqtt-name NAME   with --mqtt: the NAME (default: the machine's name)\n"
                          "      --mqtt-web URL     with --mqtt and --web: pages may watch through the\n"
                          "                         broker's WebSocket listener at URL (ws://HOST:PORT/)\n"
                          "      --mqtt-credentials FILE  with --mqtt: log in to the broker with the user\n"
                          "                         on FILE's first line and the password on its second\n"
                          "      --scene FILE       draw the obstacles of a scene file (the path\n"
                          "                         planner's format, in window pixels) on the canvas\n"
                          "                         and send them to viewers; a faulty file is\n"
                          "                         reported as FILE:LINE: reason (exit status 2)\n"
                          "      --control          let programs drive and watch the arm over TCP port\n"
                          "                         27016 on this machine (127.0.0.1 and ::1), one\n"
                          "                         driving at a time; see tintlimb-ctl. Without --share\n"
                          "                         the window opens at once and the one viewer may\n"
                          "                         join at any time\n"
                          "      --control-port N   with --control: the port (default 27016)\n"
                          "      --control-bind ADDR  with --control: listen on ADDR instead; an address\n"
                          "                         beyond this machine needs --control-token\n"
                          "      --control-token FILE  with --control: a controller must first send the\n"
                          "                         secret in FILE's first line (16 to 256 bytes)\n"
                          "      --control-max N    with --control: at most N programs connected at once,\n"
                          "                         the driving one and those watching (default 32)\n"
                          "      --control-idle SECONDS  with --control: let the driving program go once\n"
                          "                         it has sent nothing for this long while nothing of\n"
                          "                         it runs (default 300; 0: never)\n"
                          "      --tipspeed V       the tip's speed for controllers' moves, in pixels per\n"
                          "                         second (default 200)\n"
                          "      --jointspeed V     the joints' speed for controllers' moves and planned\n"
                          "                         moves, in degrees per second (default 90)\n"
                          "      --quiet            print only the lines about people and programs\n"
                          "                         (viewers, controllers, refusals, failures, saved\n"
                          "                         files), not the lines of every move\n"
                          "  -h, --help             show this help and exit\n"
                          "      --version          show the version and exit\n"
                          "\n"
                          "The background picture background.png is read from the working directory,\n"
                          "or else from the installed data folder.\n"};

struct ServerOptions {
    bool share = false;
    std::string bind_address;  // empty: every address
    std::string port = kArmLinkPort;
    std::size_t max_viewers = 16;
    std::size_t max_per_address = 4;
    unsigned short web_port = 0;  // 0: no web view
    bool control = false;
    unsigned short control_port = kControlPort;
    std::string control_bind;  // empty: the loopback addresses
    std::optional<std::string> control_secret;
    std::size_t control_max = 32;
    long control_idle_seconds = 300;  // 0: never
    double tip_speed = kDefaultTipSpeed;
    double joint_speed = kDefaultJointSpeed;
    bool quiet = false;
};

// --tipspeed and --jointspeed: a number of the control port's speed range.
bool read_speed_option(const CommandLine& command_line, const char* option, double& speed, int& exit_status) {
    if (!command_line.has(option)) return true;
    const std::string& text = command_line.options.at(option);
    const std::optional<double> value = parse_control_number(text);
    if (value && *value >= kSlowestSpeed && *value <= kFastestSpeed) {
        speed = *value;
        return true;
    }
    exit_status = report_usage_error(
        kAbout, std::string(option) + " needs a speed from 1 to 100000, not '" + text + "'", std::cerr);
    return false;
}

// The control port's options, checked: a non-loopback address only with a
// secret, which is read from its file here. Refusals are reported on
// standard error and end the program with status 2.
bool read_control_options(const CommandLine& command_line, ServerOptions& options, int& exit_status) {
    options.control = command_line.has("--control");
    for (const char* option :
         {"--control-port", "--control-bind", "--control-token", "--control-max", "--control-idle"}) {
        if (command_line.has(option) && !options.control) {
            exit_status = report_usage_error(kAbout, std::string(option) + " goes with --control", std::cerr);
            return false;
        }
    }
    const std::optional<long> port =
        read_number_option(command_line, "--control-port", 1, 65535, kControlPort, kAbout, std::cerr);
    if (!port) {
        exit_status = 2;  // reported
        return false;
    }
    options.control_port = static_cast<unsigned short>(*port);
    const std::optional<long> most = read_number_option(command_line, "--control-max", 1, 1000, 32, kAbout, std::cerr);
    const std::optional<long> idle =
        most ? read_number_option(command_line, "--control-idle", 0, 86400, 300, kAbout, std::cerr) : std::nullopt;
    if (!idle) {
        exit_status = 2;  // reported
        return false;
    }
    options.control_max = static_cast<std::size_t>(*most);
    options.control_idle_seconds = *idle;
    auto refuse = [&](const std::string& reason) {
        std::cerr << "tintlimb-server: " << reason << "\n";
        exit_status = 2;
        return false;
    };
    if (command_line.has("--control-token")) {
        const ControlSecret secret = read_control_secret(command_line.options.at("--control-token"));
        if (!secret.secret) return refuse(secret.fault);
        options.control_secret = secret.secret;
    }
    if (command_line.has("--control-bind")) {
        options.control_bind = command_line.options.at("--control-bind");
        const std::optional<bool> loopback = is_loopback_address(options.control_bind);
        if (!loopback) return refuse("--control-bind needs a numeric address, not '" + options.control_bind + "'");
        if (!*loopback && !options.control_secret)
            return refuse("--control-bind " + options.control_bind +
                          " lets other machines drive the arm: give --control-token FILE as well");
    }
    return true;
}

// The options beyond --help and --version, checked; nothing after a usage
// error (already reported, status 2).
std::optional<ServerOptions> read_options(const CommandLine& command_line, int& exit_status) {
    ServerOptions options;
    options.share = command_line.has("--share");
    auto refuse = [&](const std::string& reason) {
        exit_status = report_usage_error(kAbout, reason, std::cerr);
        return std::nullopt;
    };
    for (const char* option : {"--bind", "--max-viewers", "--max-per-address", "--web"})
        if (command_line.has(option) && !options.share) return refuse(std::string(option) + " goes with --share");
    const std::optional<long> port =
        read_number_option(command_line, "--port", 1, 65535, std::stol(kArmLinkPort), kAbout, std::cerr);
    const std::optional<long> max_viewers =
        port ? read_number_option(command_line, "--max-viewers", 1, 1000, 16, kAbout, std::cerr) : std::nullopt;
    const std::optional<long> max_per_address =
        max_viewers ? read_number_option(command_line, "--max-per-address", 1, 1000, 4, kAbout, std::cerr)
                    : std::nullopt;
    const std::optional<long> web_port =
        max_per_address ? read_number_option(command_line, "--web", 1, 65535, 0, kAbout, std::cerr) : std::nullopt;
    if (!web_port) {
        exit_status = 2;  // reported
        return std::nullopt;
    }
    if (*web_port == *port) return refuse("--web and --port both name port " + std::to_string(*port));
    options.port = std::to_string(*port);
    options.max_viewers = static_cast<std::size_t>(*max_viewers);
    options.max_per_address = static_cast<std::size_t>(*max_per_address);
    options.web_port = static_cast<unsigned short>(*web_port);
    if (command_line.has("--bind")) {
        options.bind_address = command_line.options.at("--bind");
        if (options.bind_address.empty()) return refuse("--bind needs an address");
    }
    if (!read_control_options(command_line, options, exit_status)) return std::nullopt;
    if (!read_speed_option(command_line, "--tipspeed", options.tip_speed, exit_status) ||
        !read_speed_option(command_line, "--jointspeed", options.joint_speed, exit_status))
        return std::nullopt;
    options.quiet = command_line.has("--quiet");
    return options;
}

// The web view on the network thread's io_context, beside the viewers' port.
bool start_web_view(ViewerService& service, Console& console, const std::string& bind_address, unsigned short port,
                    const std::string& page_broker) {
    boost::system::error_code error;
    const boost::asio::ip::address address = bind_address.empty()
                                                 ? boost::asio::ip::address(boost::asio::ip::address_v6::any())
                                                 : boost::asio::ip::make_address(bind_address, error);
    if (error) {
        std::printf("Cannot serve the web view on %s: %s\n", bind_address.c_str(), error.message().c_str());
        return false;
    }
    const WebServiceLinks links{
        service.hub(), [&service] { return service.now(); }, [&service] { service.pass(); }, console, page_broker};
    int failure = 0;
    if (start_web_service(service.io(),
                          boost::asio::ip::tcp::endpoint(address, port),
                          links,
                          read_whole_file(locate_data_file("background2.png")),
                          &failure) != 0)
        return true;
    std::cerr << kAbout.name << ": cannot serve the web view on " << (bind_address.empty() ? "" : bind_address + " ")
              << "port " << port << ": " << network_failure_reason(failure, "--web") << "\n";
    return false;
}

// The window's side of the control port: commands run on this thread, woken
// by the network thread through Fl::awake and then about 120 times a second
// while one is in progress.
ControlExecutor* g_executor = nullptr;
ServerWindow* g_window = nullptr;
std::atomic<bool> g_awake_pending{false};
constexpr double kControlFrame = 1.0 / 120;

void run_control();

void on_control_frame(void*) { run_control(); }

void on_control_idle(void*) { run_control(); }

void run_control() {
    const bool busy = g_executor->run(ticks_since_start());
    show_controller(*g_window, g_executor->holder());
    note_controller_for_pages(g_executor->holder());
    // Steps still due: again as soon as the window's own events are handled
    // (an idle callback runs once per turn of the event loop; a zero timeout
    // would run again before any event). Otherwise a frame later.
    const bool behind = busy && g_executor->behind();
    Fl::remove_timeout(on_control_frame);
    if (behind && !Fl::has_idle(on_control_idle)) Fl::add_idle(on_control_idle, nullptr);
    if (!behind && Fl::has_idle(on_control_idle)) Fl::remove_idle(on_control_idle, nullptr);
    if (busy && !behind) Fl::add_timeout(kControlFrame, on_control_frame);
}

void on_control_awake(void*) {
    g_awake_pending = false;
    run_control();
}

// The status line's notice: shown on the window thread, cleared by a timer
// once its time is up; the network thread's refusals come by Fl::awake.
StatusNotice g_notice;
std::mutex g_network_notice_mutex;
std::string g_network_notice;
std::atomic<bool> g_notice_awake_pending{false};

void on_notice_timer(void*) {
    const uint32_t now = ticks_since_start();
    show_notice(*g_window, g_notice.text(now));
    if (const std::optional<uint32_t> left = g_notice.clear_in(now))
        Fl::repeat_timeout(*left / 1000.0, on_notice_timer);
}

void notify(const std::string& text) {
    const uint32_t now = ticks_since_start();
    g_notice.show(text, now);
    show_notice(*g_window, text);
    Fl::remove_timeout(on_notice_timer);
    if (const std::optional<uint32_t> left = g_notice.clear_in(now)) Fl::add_timeout(*left / 1000.0, on_notice_timer);
}

void on_network_notice(void*) {
    g_notice_awake_pending = false;
    std::string text;
    {
        const std::lock_guard<std::mutex> lock(g_network_notice_mutex);
        text.swap(g_network_notice);
    }
    if (!text.empty()) notify(text);
}

// The executor runs a controller's commands (with --control) and the
// planned moves of a Shift press on the canvas.
void wire_control(ControlQueue& queue, ControlService* service, const ObstacleGuard& guard, ServerPanel& panel,
                  HeldRefresh& refresh, HeldConsole& console, ServerWindow& window, const ServerOptions& options) {
    MotionCheck blocked_by;
    if (!panel.session.obstacles.empty())
        blocked_by = [&guard](const JointAngles& from, const JointAngles& to) {
            return guard.motion_blocked(from, to);
        };
    ControlLinks links{panel,
                       queue,
                       refresh,
                       [service](uint64_t lease, std::string answer) {
                           if (service) service->answer(lease, std::move(answer));
                       },
                       [&window](bool painting) { show_painting(window, painting); },
                       &console,
                       [] {
                           using namespace std::chrono;
                           return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
                       },
                       blocked_by,
                       [&guard](const JointAngles& start, WorldPoint target) { return guard.plan(start, target); }};
    links.plan_pose = [&guard](const JointAngles& start, const JointAngles& goal) {
        return guard.plan_to_pose(start, goal);
    };
    links.notice = notify;
    if (service) {
        links.watch = [service](uint64_t lease, bool on) { service->watch(lease, on); };
        links.release = [service](uint64_t lease) { service->release(lease); };
    }
    static ControlExecutor executor(std::move(links));
    executor.set_speeds(options.tip_speed, options.joint_speed);
    g_executor = &executor;
    g_window = &window;
    panel.session.on_hand_move = [] { g_executor->moved_by_hand(); };
    panel.session.on_shift_press = [](int x, int y) {
        g_executor->go_by_hand(x, y, ticks_since_start());
        run_control();
    };
    panel.session.on_blocked = [](int obstacle) { notify("Blocked by obstacle " + std::to_string(obstacle)); };
    panel.release_controller = [] {
        g_executor->release_by_hand();
        run_control();
    };
    if (!service) return;
    service->on_notice = [](const std::string& text) {
        {
            const std::lock_guard<std::mutex> lock(g_network_notice_mutex);
            g_network_notice = text;
        }
        if (!g_notice_awake_pending.exchange(true)) Fl::awake(on_network_notice, nullptr);
    };
    queue.set_outlets(
        [] {
            if (!g_awake_pending.exchange(true)) Fl::awake(on_control_awake, nullptr);
        },
        [service] { service->room(); });
}

// The viewers line: the hub reports on the network thread, the window shows
// the latest counts on its own thread.
std::mutex g_counts_mutex;
ViewerCounts g_counts;
std::atomic<bool> g_counts_awake_pending{false};

void on_counts_awake(void*) {
    g_counts_awake_pending = false;
    ViewerCounts counts;
    {
        const std::lock_guard<std::mutex> lock(g_counts_mutex);
        counts = g_counts;
    }
    show_viewers(*g_window, viewer_status_text(counts));
}

void wire_viewer_counts(ViewerHub& hub, ServerWindow& window) {
    g_window = &window;
    show_viewers(window, viewer_status_text(ViewerCounts{}));
    hub.on_counts_changed = [](const ViewerCounts& counts) {
        {
            const std::lock_guard<std::mutex> lock(g_counts_mutex);
            g_counts = counts;
        }
        if (!g_counts_awake_pending.exchange(true)) Fl::awake(on_counts_awake, nullptr);
    };
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine command_line = read_command_line(
        argc,
        argv,
        kAbout,
        {{"--share", false},       {"--bind", true},         {"--max-viewers", true},   {"--max-per-address", true},
         {"--port", true},         {"--web", true},          {"--scene", true},         {"--control", false},
         {"--control-port", true}, {"--control-bind", true}, {"--control-token", true}, {"--control-max", true},
         {"--control-idle", true}, {"--tipspeed", true},     {"--jointspeed", true},    {"--quiet", false},
         {"--mqtt", true},         {"--mqtt-name", true},    {"--mqtt-web", true},      {"--mqtt-credentials", true}},
        0,
        std::cout,
        std::cerr);
    if (!command_line.proceed) return command_line.exit_status;
    int usage_status = 0;
    const std::optional<ServerOptions> options = read_options(command_line, usage_status);
    if (!options) return usage_status;
    const std::optional<BrokerOptions> broker =
        read_broker_options(command_line, kAbout, machine_name(), std::cerr, usage_status);
    if (usage_status != 0) return usage_status;
    // The canvas's obstacles, before any window or network: each keeps its
    // line in the file, which names it when it blocks a motion.
    std::vector<CanvasObstacle> obstacles;
    if (command_line.has("--scene")) {
        const SceneObstacles scene = read_scene_obstacles(command_line.options.at("--scene"));
        if (!scene.ok) {
            std::cerr << scene.error << "\n";
            return 2;
        }
        obstacles = scene.obstacles;
    }
    // Kept for the whole run: goto's planning threads read it.
    static ObstacleGuard* guard = new ObstacleGuard(obstacles, make_start_arm());
    if (const std::optional<int> line = guard->touching(joint_angles(make_start_arm()))) {
        std::cerr << command_line.options.at("--scene") << ":" << *line
                  << ": the obstacle touches the arm in its start-up pose\n";
        return 2;
    }

    // Every line goes through a bounded buffer written by a thread of its
    // own: a pipe that nobody reads never stops the window or the network.
    static StdoutConsole standard_output;
    static QueuedConsole console(standard_output);
    guard->start_mapping(console);
    // Every viewer, page and controller holds a descriptor.
    const DescriptorLimit descriptors = raise_descriptor_limit();
    if (!descriptors.raised && descriptors.soft < kLowDescriptorLimit)
        console.print("Cannot raise the limit of open files from %llu to %llu (%s): fewer viewers may join\n",
                      static_cast<unsigned long long>(descriptors.soft),
                      static_cast<unsigned long long>(descriptors.hard),
                      descriptors.failure.c_str());
    // With --quiet the lines of every move are dropped where they are
    // written, one line a write, before the window thread's lines are held.
    static QuietConsole network_console(console, options->quiet);
    // The window thread's lines: held while a controller's steps are applied.
    static HeldConsole window_console(console);
    static QuietConsole window_lines(window_console, options->quiet);
    static ServerLink link{window_lines, ticks_since_start, {}, nullptr, 0};
    HubSettings settings;
    int single_client = kInvalidSocket;
    // The control port without --share: the window opens at once and the one
    // viewer may join at any time, as a shared viewer does.
    const bool one_viewer_any_time = options->control && !options->share;
    if (options->share) {
        settings.max_viewers = options->max_viewers;
        settings.max_per_address = options->max_per_address;
    } else if (one_viewer_any_time) {
        settings.max_viewers = 1;
        settings.max_per_address = 1;
    } else {
        // --- Network start-up: wait for the one client before any window exists. ---
        const NetworkStartup startup = network_startup(console, options->port.c_str());
        if (startup.client_socket < 0) {
            std::cerr << kAbout.name << ": cannot take a client on port " << options->port << ": " << startup.reason
                      << "\n";
            return startup.exit_status;
        }
        single_client = startup.client_socket;
        settings.max_viewers = 1;
        settings.keep_failed_viewers = true;  // as the one client's link always has
        settings.log_budget = SIZE_MAX;       // its queue never had a limit
        settings.announce_viewers = false;
        // Nothing is published before the window has opened and been used, so
        // the client's hello is in long before: a silent peer gets each message
        // as soon as it is due, as it always has.
        settings.silent_peer_ticks = 0;
    }
    ViewerService service(settings, network_console, link.clock, link.queue);
    service.hub().set_obstacles(obstacles);
    if ((options->share || one_viewer_any_time) && !service.listen(options->bind_address, options->port)) {
        std::cerr << kAbout.name << ": cannot listen on "
                  << (options->bind_address.empty() ? "" : options->bind_address + " ") << "port " << options->port
                  << ": " << service.failure() << "\n";
        return 1;
    }
    link.wake = [&service] { service.wake(); };
    if (options->web_port != 0 &&
        !start_web_view(
            service, network_console, options->bind_address, options->web_port, broker ? broker->page_broker : ""))
        return 1;
    if (options->share) {
        const std::vector<std::string> hosts =
            announced_hosts(options->bind_address, machine_name(), interface_addresses());
        console.write(share_announcement(hosts, options->port, options->web_port));
        if (broker && !hosts.empty())
            console.write(page_broker_announcement(*broker, hosts.front(), options->web_port));
    }

    // With --mqtt the hub's every published item goes to the broker as well,
    // from a thread of the publisher's own.
    std::unique_ptr<BrokerPublisher> publisher;
    if (broker) {
        publisher = std::make_unique<BrokerPublisher>(
            PublisherSettings{broker->broker, broker->name, broker->login, obstacles, {}}, console);
        service.hub().on_published = [&publisher](const HubState& state) {
            if (state.clear)
                publisher->publish_clear();
            else
                publisher->publish_state(state.exact_text, state.new_dots);
        };
        publisher->start();
    }

    static ControlQueue control_queue;
    static ArmBoard board;  // the session's arm is posted once it exists
    std::unique_ptr<ControlService> control;
    if (options->control) {
        ControlSettings control_settings;
        control_settings.most_connections = options->control_max;
        control_settings.idle = std::chrono::seconds(options->control_idle_seconds);
        control = std::make_unique<ControlService>(
            service.io(), control_queue, board, network_console, options->control_secret, control_settings);
        if (!control->listen(options->control_bind, options->control_port)) return 1;
    }

    static FltkDisplay display;
    static HeldRefresh refresh(display);
    static ArmSession session(window_lines, refresh);
    session.obstacles = std::move(obstacles);
    if (!session.obstacles.empty())
        session.blocked_by = [](const Arm& before, const Arm& after) {
            return guard->hand_move_blocked(before, after);
        };
    static ServerPanel panel(session);
    if (options->control) panel.board = &board;
    report_arm_state(panel);
    panel.publish_state = [] {
        queue_joint_state(link, session.arm, session.paint_trail, session.painting, panel.delayed_send);
        report_arm_state(panel);
    };
    session.on_reached = panel.publish_state;
    panel.publish_clear = [] { queue_clear(link, session.paint_trail, panel.delayed_send); };

    static ServerWindow window = build_server_window(panel);
    window.window->on_save_key = [] { save_window_picture(*window.window, "server", window_lines); };
    Fl::lock();  // lets the network thread wake the event loop
    wire_control(control_queue, control.get(), *guard, panel, refresh, window_console, window, *options);
    wire_viewer_counts(service.hub(), window);
    window.window->show();

    // --- The network thread starts here, once the window is shown. ---
    if (single_client != kInvalidSocket) service.adopt(single_client);
    service.start();

    const int status = Fl::run();
    service.stop();
    if (publisher) publisher->stop();
    return status;
}
