// tintlimb-client: asks for the server's address, connects, says hello, and
// mirrors the server's arm and painting in a window of its own until the
// server goes away (or, with --reconnect, from one server to the next).
#include <FL/Fl_Box.H>

#include <chrono>
#include <iostream>
#include <memory>

#include "canvas/canvas_window.h"
#include "canvas/window_picture.h"
#include "client/broker_events.h"
#include "client/host_name.h"
#include "client/mirror_events.h"
#include "client/session_recorder.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/net.h"
#include "platform/tcp_link.h"

namespace {

const ProgramAbout kAbout{"tintlimb-client",
                          "Usage: tintlimb-client [OPTION]... [HOST]\n"
                          "Connects to a tintlimb-server on HOST (TCP port 27015) and mirrors its arm\n"
                          "and painting in a window of its own. Without HOST it asks for the address.\n"
                          "Ctrl+S saves the window's picture as a PNG file in the working directory.\n"
                          "\n"
                          "      --port N       connect to TCP port N (1 to 65535) instead of 27015\n"
                          "      --reconnect    when the server is not up yet or goes away, keep the\n"
                          "                     window and try to connect again about once a second;\n"
                          "                     then show the new server's whole picture\n"
                          "      --record FILE  also write everything applied to FILE (each message,\n"
                          "                     the picture's dots the server sent and its clears),\n"
                          "                     one line each with the milliseconds since the\n"
                          "                     connection (tintlimb-replay plays it back)\n"
                          "      --force        let --record overwrite an existing FILE\n"
                          "      --mqtt URL     watch through the MQTT broker at URL (mqtt://HOST[:PORT],\n"
                          "                     or mqtts:// for TLS)\n"
                          "                     instead of connecting to a server; needs --name\n"
                          "      --name NAME    with --mqtt: the server's name on the broker\n"
                          "                     (its --mqtt-name; topics tintlimb/NAME/...)\n"
                          "      --mqtt-credentials FILE  with --mqtt: log in to the broker with the\n"
                          "                     user on FILE's first line, the password on its second\n"
                          "  -h, --help         show this help and exit\n"
                          "      --version      show the version and exit\n"
                          "\n"
                          "The background picture background2.png is read from the working directory,\n"
                          "or else from the installed data folder.\n"};

// Opens the --record file, if one is asked for, before anything else happens:
// a file that cannot be written ends the client before it connects.
bool open_recording(const CommandLine& command_line, std::unique_ptr<SessionRecorder>& recorder) {
    if (!command_line.has("--record")) return true;
    const std::string& path = command_line.options.at("--record");
    std::string error;
    recorder = SessionRecorder::open(path, command_line.has("--force"), error);
    if (!recorder) std::cerr << kAbout.name << ": cannot record to " << path << ": " << error << "\n";
    return recorder != nullptr;
}

uint64_t ms_since(std::chrono::steady_clock::time_point start) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// A recording that fails stops, with one line saying why.
void report_recording_error(bool recorded, const std::string& error, const std::string& path) {
    if (!recorded && !error.empty())
        std::cerr << kAbout.name << ": recording to " << path << " stopped: " << error << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine command_line = read_command_line(argc,
                                                       argv,
                                                       kAbout,
                                                       {{"--record", true},
                                                        {"--force", false},
                                                        {"--port", true},
                                                        {"--reconnect", false},
                                                        {"--mqtt", true},
                                                        {"--name", true},
                                                        {"--mqtt-credentials", true}},
                                                       1,
                                                       std::cout,
                                                       std::cerr);
    if (!command_line.proceed) return command_line.exit_status;
    if (command_line.has("--force") && !command_line.has("--record"))
        return report_usage_error(kAbout, "--force goes with --record", std::cerr);
    int usage_status = 0;
    std::optional<BrokerWatch> watch;
    if (!read_broker_watch(command_line, kAbout, std::cerr, watch, usage_status)) return usage_status;
    ReconnectPlan reconnect;
    reconnect.enabled = command_line.has("--reconnect");
    const std::optional<long> port =
        read_number_option(command_line, "--port", 1, 65535, std::stol(kArmLinkPort), kAbout, std::cerr);
    if (!port) return 2;
    reconnect.port = std::to_string(*port);
    static std::unique_ptr<SessionRecorder> recorder;
    if (!open_recording(command_line, recorder)) return 1;

    static StdoutConsole stdout_console;
    static HeldConsole console(stdout_console);
    std::string host_name;
    // Through a broker (--mqtt) there is no connection to a server of its own.
    ServerConnection connection{kInvalidSocket, 0, {}, true};
    if (!command_line.operands.empty()) {
        host_name = command_line.operands.front();
    } else if (!watch) {
        console.write("Enter IP address: ");
        host_name = read_host_name(std::cin);
    }
    if (!watch) connection = connect_to_server(console, host_name, reconnect.port.c_str());
    if (!watch && connection.connect_socket == kInvalidSocket) {
        std::cerr << kAbout.name << ": cannot " << (connection.resolved ? "connect to " : "find ") << host_name
                  << " port " << reconnect.port << ": " << connection.reason << "\n";
        // With --reconnect a server that is not up yet is waited for, in the
        // window, as one that has gone; a name that cannot be found is not.
        if (!reconnect.enabled || !connection.resolved) return connection.exit_status;
    } else if (!watch) {
        say_hello(connection.connect_socket);
    }
    reconnect.host_name = host_name;
    const auto connected_at = std::chrono::steady_clock::now();

    // The client's arm moves only by messages: painting is never set here.
    static FltkDisplay display;
    static ArmSession session(console, display);
    ArmWindow* window = build_canvas_window("Tintlimb 3.0 Client", "background2.png", session);
    window->on_save_key = [window] { save_window_picture(*window, "client", console); };
    // The status line, below the canvas rows that mirror the server's.
    auto* status = new Fl_Box(20, 640, 600, 30, "");
    status->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    status->labelcolor(FL_WHITE);
    window->end();
    window->show();
    display.refresh();

    // Mirror the server inside the event loop; once it has gone, keep showing
    // the last picture. Closing the window ends the client at any time.
    static ClientMirror mirror(session);
    if (recorder) {
        const std::string path = command_line.options.at("--record");
        mirror.on_applied = [connected_at, path](std::string_view message) {
            std::string error;
            report_recording_error(recorder->record(ms_since(connected_at), message, error), error, path);
        };
        mirror.on_dots_added = [connected_at, path](const std::vector<CanvasPoint>& dots) {
            std::string error;
            report_recording_error(recorder->record_dots(ms_since(connected_at), dots, error), error, path);
        };
        mirror.on_cleared = [connected_at, path] {
            std::string error;
            report_recording_error(recorder->record_clear(ms_since(connected_at), error), error, path);
        };
    }
    auto show_status = [status, window](const std::string& text) {
        const char* shown = status->label();
        if (text == (shown ? shown : "")) return;
        status->copy_label(text.c_str());
        window->redraw();  // a label box draws no background of its own
    };
    if (watch) return broker_mirror_loop(mirror, console, *watch, show_status);
    return mirror_loop(mirror, console, connection.connect_socket, reconnect, show_status);
}
