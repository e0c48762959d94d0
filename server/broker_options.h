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
};

// The broker options, checked: nothing when --mqtt is not given. A usage
// error (an option without --mqtt, --mqtt without --share, a URL or name that
// cannot be used) is reported with the usage and status 2; a credentials file
// that cannot be used is reported on one line, naming the file but never its
// contents, with status 2. default_name is the machine's name.
std::optional<BrokerOptions> read_broker_options(const CommandLine& command_line, const ProgramAbout& about,
                                                 const std::string& default_name, std::ostream& err,
                                                 int& exit_status);
