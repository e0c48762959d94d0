// What a sharing server prints once it listens: the client commands and web
// addresses people can actually type, one a line.
#pragma once

#include <string>
#include <vector>

#include "platform/local_addresses.h"

// The hosts to offer for a server bound to bind_address: every reachable host
// (reachable_hosts) when it listens on every address ("" or "::"; "0.0.0.0"
// drops the IPv6 ones), otherwise just bind_address.
std::vector<std::string> announced_hosts(const std::string& bind_address, const std::string& machine,
                                         const std::vector<InterfaceAddress>& addresses);

// The lines for those hosts: a tintlimb-client command for each (with --port
// when port is not the default), then, when web_port is not 0, a web address
// for each (IPv6 ones in brackets).
std::string share_announcement(const std::vector<std::string>& hosts, const std::string& port, unsigned short web_port);
