/*
 * Turns the parsed command line into checked broker settings, and those settings into the text
 * that invites a browser to watch. Checks run in order and the first failure ends the reading, so
 * at most one fault is reported. An empty result has two meanings, which the caller tells apart by
 * exit_status: 0 when no broker was asked for, otherwise the status to exit with.
 */
#include "server/broker_options.h"

#include "web/web_routes.h"

std::optional<BrokerOptions> read_broker_options(const CommandLine& command_line, const ProgramAbout& about,
                                                 const std::string& default_name, std::ostream& err, int& exit_status) {
    exit_status = 0;
    auto refuse = [&](const std::string& reason) {
        exit_status = report_usage_error(about, reason, err);
        return std::nullopt;
    };
    // Must come before the return for a missing --mqtt, or a lone --mqtt-name would be silently
    // ignored instead of refused.
    for (const char* option : {"--mqtt-name", "--mqtt-credentials", "--mqtt-web"})
        if (command_line.has(option) && !command_line.has("--mqtt"))
            return refuse(std::string(option) + " goes with --mqtt");
    if (!command_line.has("--mqtt")) return std::nullopt;
    if (!command_line.has("--share")) return refuse("--mqtt goes with --share");
    BrokerOptions options;
    const std::string& url = command_line.options.at("--mqtt");
    const std::optional<BrokerAddress> broker = parse_broker_url(url);
    if (!broker) return refuse(broker_url_refusal("--mqtt", url));
    options.broker = *broker;
    if (command_line.has("--mqtt-name")) {
        options.name = command_line.options.at("--mqtt-name");
        if (!is_feed_name(options.name)) return refuse(feed_name_refusal("--mqtt-name", options.name));
    } else {
        options.name = feed_name_from_host(default_name);
    }
    if (command_line.has("--mqtt-web")) {
        if (!command_line.has("--web")) return refuse("--mqtt-web goes with --web");
        options.page_broker = command_line.options.at("--mqtt-web");
        if (!is_page_broker_url(options.page_broker))
            return refuse("--mqtt-web needs a WebSocket URL such as ws://HOST:PORT/, not '" + options.page_broker +
                          "'");
    }
    if (command_line.has("--mqtt-credentials")) {
        const CredentialsRead read = read_broker_credentials(command_line.options.at("--mqtt-credentials"));
        if (!read.credentials) {
            err << about.name << ": " << read.fault << "\n";
            exit_status = 2;
            return std::nullopt;
        }
        // Asked only once a login was read: a broker address can be refused for use with a login
        // even though it parsed.
        if (const std::optional<std::string> refusal = login_refusal(options.broker)) {
            err << about.name << ": " << *refusal << "\n";
            exit_status = 2;
            return std::nullopt;
        }
        options.login = read.credentials;
    }
    return options;
}

std::string page_broker_announcement(const BrokerOptions& options, const std::string& host, unsigned short web_port) {
    if (options.page_broker.empty()) return {};
    const bool ipv6 = host.find(':') != std::string::npos;
    return "To watch in a browser through the MQTT broker, open:\n    http://" + (ipv6 ? "[" + host + "]" : host) +
           ":" + std::to_string(web_port) + "/?mqtt=" + options.page_broker + "&name=" + options.name + "\n";
}
