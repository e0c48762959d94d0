/*
 * Turns argv into a ServerOptions whose values have been checked, or into an exit status with the
 * reason already reported. read_server_options splits the command line by the table of options,
 * then passes it to a reader for each group. The readers for sharing, control and speeds fill the
 * ServerOptions in place and return false at their first fault, which ends the reading; the
 * broker's reader returns its part and reports a fault through a status.
 */
#include "server/server_options.h"

#include <string>

#include "control/control_line.h"
#include "control/control_token.h"
#include "platform/local_addresses.h"
#include "platform/net.h"
#include "server/control_executor.h"
#include "server/control_service.h"

// The defaults quoted here (16 viewers, 4 per address, 32 programs, 300 seconds) are plain text.
// They stand again as fallbacks in the readers below and as initial values in ServerOptions, so a
// change must be made in all three places. The header's extern declaration gives this constant
// external linkage; a const at namespace scope would otherwise be visible in this file alone.
const ProgramAbout kServerAbout{"tintlimb-server",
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

namespace {

// True marks an option that takes a value, which is then found in command_line.options; the three
// marked false are only asked for with has(). A new option needs an entry here besides its usage
// text and its reader.
const std::vector<OptionSpec> kOptions{
    {"--share", false},       {"--bind", true},         {"--max-viewers", true},   {"--max-per-address", true},
    {"--port", true},         {"--web", true},          {"--scene", true},         {"--control", false},
    {"--control-port", true}, {"--control-bind", true}, {"--control-token", true}, {"--control-max", true},
    {"--control-idle", true}, {"--tipspeed", true},     {"--jointspeed", true},    {"--quiet", false},
    {"--mqtt", true},         {"--mqtt-name", true},    {"--mqtt-web", true},      {"--mqtt-credentials", true}};

// --tipspeed and --jointspeed: a number of the control port's speed range.
bool read_speed_option(const CommandLine& command_line, const char* option, double& speed, std::ostream& err) {
    // An absent option leaves speed as the caller set it, which is the default from ServerOptions.
    if (!command_line.has(option)) return true;
    const std::string& text = command_line.options.at(option);
    const std::optional<double> value = parse_control_number(text);
    // Both ends of the range are allowed. Text that is no number gives an empty value and falls
    // through to the same message as a number out of range; a NaN would too, since it fails both
    // comparisons.
    if (value && *value >= kSlowestSpeed && *value <= kFastestSpeed) {
        speed = *value;
        return true;
    }
    // The limits are written out in this message, so it must change along with kSlowestSpeed and
    // kFastestSpeed.
    report_usage_error(kServerAbout, std::string(option) + " needs a speed from 1 to 100000, not '" + text + "'", err);
    return false;
}

// --control-port, --control-max and --control-idle, each in its range.
bool read_control_numbers(const CommandLine& command_line, ServerOptions& options, std::ostream& err) {
    // This runs without --control too: the number options have been refused by then if given, so
    // the fallbacks are what is stored.
    const std::optional<long> port =
        read_number_option(command_line, "--control-port", 1, 65535, kControlPort, kServerAbout, err);
    if (!port) return false;
    options.control_port = static_cast<unsigned short>(*port);
    const std::optional<long> most = read_number_option(command_line, "--control-max", 1, 1000, 32, kServerAbout, err);
    // Read only when --control-max was good, so an empty idle stands for a fault in either, and
    // past the check below both have values.
    const std::optional<long> idle =
        most ? read_number_option(command_line, "--control-idle", 0, 86400, 300, kServerAbout, err) : std::nullopt;
    if (!idle) return false;
    options.control_max = static_cast<std::size_t>(*most);
    options.control_idle_seconds = *idle;
    return true;
}

// The control port's options, checked: a non-loopback address only with a
// secret, which is read from its file here. Refusals are one line on err.
bool read_control_options(const CommandLine& command_line, ServerOptions& options, std::ostream& err) {
    options.control = command_line.has("--control");
    // Checked before any number is parsed, so "--control-port abc" without --control is refused
    // for the missing --control, not for abc.
    for (const char* option :
         {"--control-port", "--control-bind", "--control-token", "--control-max", "--control-idle"}) {
        if (command_line.has(option) && !options.control) {
            report_usage_error(kServerAbout, std::string(option) + " goes with --control", err);
            return false;
        }
    }
    if (!read_control_numbers(command_line, options, err)) return false;
    // These refusals print one line without the usage: the command line is well formed, but the
    // file or address it names will not do.
    auto refuse = [&](const std::string& reason) {
        err << "tintlimb-server: " << reason << "\n";
        return false;
    };
    // The secret must be read before --control-bind is checked, because that check asks whether
    // there is one. With the two blocks swapped, an address beyond this machine would be refused
    // even with a token file.
    if (command_line.has("--control-token")) {
        const ControlSecret secret = read_control_secret(command_line.options.at("--control-token"));
        if (!secret.secret) return refuse(secret.fault);
        options.control_secret = secret.secret;
    }
    if (command_line.has("--control-bind")) {
        options.control_bind = command_line.options.at("--control-bind");
        // There are three answers: empty when the text is no numeric address, true for loopback,
        // false for another address. Hence two tests follow, first of the optional and then of the
        // bool inside it.
        const std::optional<bool> loopback = is_loopback_address(options.control_bind);
        if (!loopback) return refuse("--control-bind needs a numeric address, not '" + options.control_bind + "'");
        if (!*loopback && !options.control_secret)
            return refuse("--control-bind " + options.control_bind +
                          " lets other machines drive the arm: give --control-token FILE as well");
    }
    return true;
}

// --share and the options that go with it, and --port.
bool read_share_options(const CommandLine& command_line, ServerOptions& options, std::ostream& err) {
    options.share = command_line.has("--share");
    auto refuse = [&](const std::string& reason) {
        report_usage_error(kServerAbout, reason, err);
        return false;
    };
    for (const char* option : {"--bind", "--max-viewers", "--max-per-address", "--web"})
        if (command_line.has(option) && !options.share) return refuse(std::string(option) + " goes with --share");
    const std::optional<long> port =
        read_number_option(command_line, "--port", 1, 65535, std::stol(kArmLinkPort), kServerAbout, err);
    // Each number is read only if the one before it was good. A fault is thus reported once, and a
    // web_port with a value proves that all four have one: "--max-viewers 0" leaves max_viewers
    // empty, and so max_per_address and web_port too.
    const std::optional<long> max_viewers =
        port ? read_number_option(command_line, "--max-viewers", 1, 1000, 16, kServerAbout, err) : std::nullopt;
    const std::optional<long> max_per_address =
        max_viewers ? read_number_option(command_line, "--max-per-address", 1, 1000, 4, kServerAbout, err)
                    : std::nullopt;
    const std::optional<long> web_port =
        max_per_address ? read_number_option(command_line, "--web", 1, 65535, 0, kServerAbout, err) : std::nullopt;
    if (!web_port) return false;
    // Without --web this compares the fallback 0, which means no web view, with a port of at least
    // 1, so it cannot match. The default port takes part as well: "--web 27015" alone is refused.
    if (*web_port == *port) return refuse("--web and --port both name port " + std::to_string(*port));
    options.port = std::to_string(*port);
    options.max_viewers = static_cast<std::size_t>(*max_viewers);
    options.max_per_address = static_cast<std::size_t>(*max_per_address);
    options.web_port = static_cast<unsigned short>(*web_port);
    if (command_line.has("--bind")) {
        options.bind_address = command_line.options.at("--bind");
        // An empty bind_address means every address, so an empty argument let through would listen
        // everywhere instead of on one address.
        if (options.bind_address.empty()) return refuse("--bind needs an address");
    }
    return true;
}

}  // namespace

ServerOptionsRead read_server_options(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    const CommandLine command_line = read_command_line(argc, argv, kServerAbout, kOptions, 0, out, err);
    if (!command_line.proceed) return {std::nullopt, command_line.exit_status};
    ServerOptions options;
    // The chain stops at the first reader that fails, so later ones neither run nor print. Fields
    // filled before the fault are thrown away with options.
    if (!read_share_options(command_line, options, err) || !read_control_options(command_line, options, err) ||
        !read_speed_option(command_line, "--tipspeed", options.tip_speed, err) ||
        !read_speed_option(command_line, "--jointspeed", options.joint_speed, err))
        return {std::nullopt, 2};
    options.quiet = command_line.has("--quiet");
    int status = 0;
    // An empty broker is no fault in itself, so the status decides, not the result: it stays 0
    // unless the reader changes it.
    options.broker = read_broker_options(command_line, kServerAbout, machine_name(), err, status);
    if (status != 0) return {std::nullopt, status};
    // Only the path is kept here; the scene file is not opened, so its faults are not among those
    // reported by this function.
    if (command_line.has("--scene")) options.scene_file = command_line.options.at("--scene");
    return {std::move(options), 0};
}
