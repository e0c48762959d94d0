// --mqtt URL, --mqtt-name NAME and --mqtt-credentials FILE: which broker the
// sharing server publishes its arm to, under which name, with which login.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "mqtt/mqtt_options.h"
#include "platform/command_line.h"

struct BrokerOptions {
    BrokerAddress broker;
    std::string name;
    std::optional<BrokerCredentials> login;
    // --mqtt-web URL: the broker's WebSocket listener that pages may watch
    // through (with --web); empty without.
    std::string page_broker;
};

// The line that tells how to open the page through the broker, for the
// first announced host (empty without --mqtt-web).
std::string page_broker_announcement(const BrokerOptions& options, const std::string& host, unsigned short web_port);

// The broker options, checked: nothing when --mqtt is not given. A usage
// error (an option without --mqtt, --mqtt without --share, a URL or name that
// cannot be used) is reported with the usage and status 2; a credentials file
// that cannot be used is reported on one line, naming the file but never its
// contents, with status 2. default_name is the machine's name. --mqtt-web
// URL goes with --mqtt and --web and must pass is_page_broker_url.
std::optional<BrokerOptions> read_broker_options(const CommandLine& command_line, const ProgramAbout& about,
                                                 const std::string& default_name, std::ostream& err, int& exit_status);
