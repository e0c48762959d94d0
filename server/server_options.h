// The server's command line: its usage text, and every option read and
// checked before anything starts. A usage error is reported with the usage,
// a refusal (a secret that cannot be read, an address beyond this machine
// without one) on one line; both end the program with status 2.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "platform/command_line.h"
#include "platform/net.h"
#include "server/broker_options.h"
#include "server/control_executor.h"
#include "server/control_service.h"

extern const ProgramAbout kServerAbout;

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
    std::optional<std::string> scene_file;  // --scene FILE
    std::optional<BrokerOptions> broker;    // --mqtt and its companions
};

struct ServerOptionsRead {
    std::optional<ServerOptions> options;  // none: the program ends at once
    int exit_status = 0;                   // 0 after --help or --version, 2 after a usage error or refusal
};

// Reads argv[1 ..]: --help and --version are answered on out, every usage
// error and refusal is reported on err.
ServerOptionsRead read_server_options(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
