// tintlimb-replay: plays a session recorded by tintlimb-client --record to a
// new client, speaking the server's side of the link: it waits for one client
// on the server's port, listens briefly for its hello, sends the recorded
// messages (and, to a client that said hello, the recorded dots) with their
// recorded timing, then hangs up.
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/net.h"
#include "platform/tcp_link.h"
#include "platform/timed_socket.h"
#include "replay/replay_session.h"
#include "wire/session_recording.h"
#include "wire/viewer_stream.h"

namespace {

const ProgramAbout kAbout{"tintlimb-replay",
                          "Usage: tintlimb-replay [OPTION] FILE\n"
                          "Plays a session recorded with tintlimb-client --record to one client:\n"
                          "waits for it on TCP port 27015, as tintlimb-server does, sends the recorded\n"
                          "messages with their recorded timing, then closes the connection. A client\n"
                          "that says hello as it connects (tintlimb-client does) also gets the\n"
                          "recorded picture dots (and, if it reads them, the recorded clears of the\n"
                          "picture); an older client gets the messages only.\n"
                          "\n"
                          "      --port N   wait on TCP port N (1 to 65535) instead of 27015\n"
                          "      --speed X  play X times as fast (X > 0; 0.5 plays at half speed)\n"
                          "  -h, --help     show this help and exit\n"
                          "      --version  show the version and exit\n"};

// How long a client has to say hello before it is taken for one that never will.
constexpr int kHelloWaitMs = 500;
constexpr std::size_t kLongestHello = 256;

// Reads what the client sends within kHelloWaitMs, at most kLongestHello
// bytes, and nothing after a whole hello. The version a good hello names, or
// 0 when there is none.
int client_hello_version(int socket) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHelloWaitMs);
    std::string received;
    while (received.size() < kLongestHello) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return 0;
        // One byte at a time: nothing beyond the hello's line feed is read.
        char byte;
        if (receive_within(socket, &byte, 1, static_cast<int>(left.count())) != 1) return 0;
        received += byte;
        const HelloVerdict verdict = judge_hello(received, kLongestHello);
        if (verdict != HelloVerdict::incomplete) return verdict == HelloVerdict::accepted ? hello_version(received) : 0;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine command_line =
        read_command_line(argc, argv, kAbout, {{"--speed", true}, {"--port", true}}, 1, std::cout, std::cerr);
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

    const std::optional<long> port_number =
        read_number_option(command_line, "--port", 1, 65535, std::stol(kArmLinkPort), kAbout, std::cerr);
    if (!port_number) return 2;
    const std::string port = std::to_string(*port_number);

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
    const std::size_t messages = recording.message_count();
    console.print("Replaying %zu messages; waiting for a client on port %s\n", messages, port.c_str());
    const NetworkStartup startup = network_startup(console, port.c_str());
    if (startup.client_socket < 0) {
        std::cerr << kAbout.name << ": cannot take a client on port " << port << ": " << startup.reason << "\n";
        return startup.exit_status;
    }

    const ReplayClock::time_point start = ReplayClock::now();
    const int socket = startup.client_socket;
    const int version = client_hello_version(socket);
    const bool with_dots = version != 0;
    const bool with_clears = version >= kClearStreamVersion;
    if (!with_dots && recording.dot_count() > 0)
        console.print("The client did not say hello: %zu recorded dots cannot be sent to it\n", recording.dot_count());
    const ReplayOutcome outcome = replay_session(
        recording.lines,
        with_dots,
        with_clears,
        speed,
        [socket](const char* bytes, int count) { return send_bytes(socket, bytes, count); },
        [start](ReplayClock::duration since_start) { std::this_thread::sleep_until(start + since_start); },
        console);

    ::shutdown(socket, SHUT_RDWR);
    close_socket(socket);
    if (!outcome.complete) {
        console.print("The client left after %zu of %zu messages\n", outcome.sent, messages);
        return 1;
    }
    if (outcome.clears > 0)
        console.print(
            "Replay finished: %zu messages, %zu dots, %zu clears\n", outcome.sent, outcome.dots, outcome.clears);
    else if (outcome.dots > 0)
        console.print("Replay finished: %zu messages, %zu dots\n", outcome.sent, outcome.dots);
    else
        console.print("Replay finished: %zu messages\n", outcome.sent);
    return 0;
}
