// tintlimb-replay: plays a session recorded by tintlimb-client --record to a
// new client, speaking the server's side of the link: it waits for one client
// on the server's port, sends the recorded messages with their recorded
// timing, then hangs up.
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/net.h"
#include "platform/tcp_link.h"
#include "replay/replay_session.h"
#include "wire/session_recording.h"

namespace {

const ProgramAbout kAbout{"tintlimb-replay",
                          "Usage: tintlimb-replay [OPTION] FILE\n"
                          "Plays a session recorded with tintlimb-client --record to one client:\n"
                          "waits for it on TCP port 27015, as tintlimb-server does, sends the recorded\n"
                          "messages with their recorded timing, then closes the connection.\n"
                          "\n"
                          "      --speed X  play X times as fast (X > 0; 0.5 plays at half speed)\n"
                          "  -h, --help     show this help and exit\n"
                          "      --version  show the version and exit\n"};

}  // namespace

int main(int argc, char** argv) {
    const CommandLine command_line =
        read_command_line(argc, argv, kAbout, {{"--speed", true}}, 1, std::cout, std::cerr);
    if (!command_line.proceed) return command_line.exit_status;
    if (command_line.operands.empty()) return report_usage_error(kAbout, "no recording named", std::cerr);
    double speed = 1.0;
    if (command_line.has("--speed")) {
        const std::optional<double> given = parse_speed(command_line.options.at("--speed"));
        if (!given)
            return report_usage_error(
                kAbout, "--speed needs a number above 0, not '" + command_line.options.at("--speed") + "'", std::cerr);
        speed = *given;
    }

    const std::string& path = command_line.operands.front();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << kAbout.name << ": cannot read " << path << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    const Recording recording = read_recording(file);
    for (const RecordingProblem& problem : recording.problems)
        std::cerr << path << ":" << problem.line << ": skipped: " << problem.reason << "\n";

    StdoutConsole console;
    console.print("Replaying %zu messages; waiting for a client on port %s\n", recording.messages.size(), kArmLinkPort);
    const NetworkStartup startup = network_startup(console);
    if (startup.client_socket < 0) return startup.exit_status;

    const ReplayClock::time_point start = ReplayClock::now();
    const int socket = startup.client_socket;
    const ReplayOutcome outcome = replay_session(
        recording.messages,
        speed,
        [socket](const char* bytes, int count) { return send_bytes(socket, bytes, count); },
        [start](ReplayClock::duration since_start) { std::this_thread::sleep_until(start + since_start); },
        console);

    ::shutdown(socket, SHUT_RDWR);
    close_socket(socket);
    if (!outcome.complete) {
        console.print("The client left after %zu of %zu messages\n", outcome.sent, recording.messages.size());
        return 1;
    }
    console.print("Replay finished: %zu messages\n", outcome.sent);
    return 0;
}
