/*
 * Settles the --mqtt options at start-up and feeds broker pieces to the mirror. read_broker_watch
 * either fills a BrokerWatch, leaves it empty for a direct connection, or fails with a status for
 * main to return. apply_stitched sends tokens down the same handle_receive path as socket bytes,
 * so both kinds of viewer share one parser.
 */
#include "client/broker_mirror.h"

#include <utility>

bool apply_stitched(ClientMirror& mirror, const std::vector<StitchedPiece>& pieces) {
    bool applied = false;
    for (const StitchedPiece& piece : pieces) {
        if (piece.restart) {
            forget_picture(mirror);
            // forget_picture changes only the state, and a restart without tokens reaches no other
            // refresh.
            mirror.session.display.refresh();
        }
        // Zero bytes would make handle_receive print a receive of 0 and report an ended
        // connection. A restart alone therefore leaves the result false.
        if (piece.tokens.empty()) continue;
        handle_receive(mirror, piece.tokens.data(), static_cast<int>(piece.tokens.size()));
        // A payload from the broker that ends inside a message (none of the
        // server's does) must not run into the next one.
        mirror.reassembly.reset();
        applied = true;
    }
    return applied;
}

bool read_broker_watch(const CommandLine& command_line, const ProgramAbout& about, std::ostream& err,
                       std::optional<BrokerWatch>& watch, int& status) {
    auto refuse = [&](const std::string& reason) {
        status = report_usage_error(about, reason, err);
        return false;
    };
    // Checked before the early return below, which would otherwise silently ignore a stray --name.
    for (const char* option : {"--name", "--mqtt-credentials"})
        if (command_line.has(option) && !command_line.has("--mqtt"))
            return refuse(std::string(option) + " goes with --mqtt");
    if (!command_line.has("--mqtt")) return true;
    for (const char* option : {"--port", "--reconnect"})
        if (command_line.has(option)) return refuse(std::string(option) + " does not go with --mqtt");
    if (!command_line.operands.empty()) return refuse("--mqtt takes no HOST");
    if (!command_line.has("--name")) return refuse("--mqtt needs --name NAME");
    BrokerWatch result;
    const std::string& url = command_line.options.at("--mqtt");
    const std::optional<BrokerAddress> broker = parse_broker_url(url);
    if (!broker) return refuse(broker_url_refusal("--mqtt", url));
    result.broker = *broker;
    result.name = command_line.options.at("--name");
    if (!is_feed_name(result.name)) return refuse(feed_name_refusal("--name", result.name));
    if (command_line.has("--mqtt-credentials")) {
        const CredentialsRead read = read_broker_credentials(command_line.options.at("--mqtt-credentials"));
        if (!read.credentials) {
            err << about.name << ": " << read.fault << "\n";
            status = 2;
            return false;
        }
        // Asked only when there are credentials to send; without them the broker address alone is
        // no reason to refuse.
        if (const std::optional<std::string> refusal = login_refusal(result.broker)) {
            err << about.name << ": " << *refusal << "\n";
            status = 2;
            return false;
        }
        result.login = read.credentials;
    }
    // Set last, so a failure leaves the caller's watch untouched.
    watch = std::move(result);
    return true;
}
