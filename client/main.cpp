// tintlimb-client: asks for the server's address, connects, and mirrors the
// server's arm and painting in a window of its own until the server goes away.
#include <chrono>
#include <iostream>
#include <memory>

#include "canvas/canvas_window.h"
#include "canvas/window_picture.h"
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
                          "      --record FILE  also write every message applied to FILE, one line\n"
                          "                     each with the milliseconds since the connection\n"
                          "                     (tintlimb-replay plays it back)\n"
                          "      --force        let --record overwrite an existing FILE\n"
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

}  // namespace

int main(int argc, char** argv) {
    const CommandLine command_line =
        read_command_line(argc, argv, kAbout, {{"--record", true}, {"--force", false}}, 1, std::cout, std::cerr);
    if (!command_line.proceed) return command_line.exit_status;
    if (command_line.has("--force") && !command_line.has("--record"))
        return report_usage_error(kAbout, "--force goes with --record", std::cerr);
    static std::unique_ptr<SessionRecorder> recorder;
    if (!open_recording(command_line, recorder)) return 1;

    static StdoutConsole console;
    std::string host_name;
    if (!command_line.operands.empty()) {
        host_name = command_line.operands.front();
    } else {
        console.write("Enter IP address: ");
        host_name = read_host_name(std::cin);
    }
    const ServerConnection connection = connect_to_server(console, host_name);
    if (connection.connect_socket == kInvalidSocket) return connection.exit_status;
    const auto connected_at = std::chrono::steady_clock::now();

    // The client's arm moves only by messages: painting is never set here.
    static FltkDisplay display;
    static ArmSession session(console, display);
    ArmWindow* window = build_canvas_window("Tintlimb 3.0 Client", "background2.png", session);
    window->on_save_key = [window] { save_window_picture(*window, "client", console); };
    window->end();
    window->show();
    display.refresh();

    // Mirror the server inside the event loop; once it has gone, keep showing
    // the last picture. Closing the window ends the client at any time.
    static ClientMirror mirror(session);
    if (recorder) {
        mirror.on_applied = [connected_at, path = command_line.options.at("--record")](std::string_view message) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - connected_at);
            std::string error;
            if (!recorder->record(static_cast<uint64_t>(ms.count()), message, error) && !error.empty())
                std::cerr << kAbout.name << ": recording to " << path << " stopped: " << error << "\n";
        };
    }
    return mirror_loop(mirror, connection.connect_socket);
}
