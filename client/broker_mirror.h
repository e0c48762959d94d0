// The client's mirror fed from a broker instead of a connection: the
// stitched pieces (mqtt/picture_stitcher.h) are applied to the mirror as the
// bytes of a receive are, so that the picture, the console lines and a
// recording are those of a direct viewer.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "client/mirror_loop.h"
#include "mqtt/mqtt_options.h"
#include "mqtt/picture_stitcher.h"
#include "platform/command_line.h"

// What tintlimb-client --mqtt watches.
struct BrokerWatch {
    BrokerAddress broker;
    std::string name;  // the NAME of tintlimb/NAME/...
    std::optional<BrokerCredentials> login;
};

// --mqtt URL --name NAME [--mqtt-credentials FILE], checked: watch is set
// only with --mqtt. False after a usage error (reported with the usage), an
// unusable credentials file or a login that would cross the network in the
// clear (one line each); status is then 2.
bool read_broker_watch(const CommandLine& command_line, const ProgramAbout& about, std::ostream& err,
                       std::optional<BrokerWatch>& watch, int& status);

// Applies each piece in order: a restart first forgets the picture
// (forget_picture), then its tokens go through handle_receive. A piece's
// tokens are whole, so nothing of one is kept for the next. True when
// anything was applied.
bool apply_stitched(ClientMirror& mirror, const std::vector<StitchedPiece>& pieces);
