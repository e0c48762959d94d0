// The addresses by which other machines (and this one) can reach a server that
// listens on every address: the machine's name, each address of its network
// interfaces that is not a loopback one, and 127.0.0.1 last.
#pragma once

#include <string>
#include <vector>

// One address of one network interface, as getifaddrs lists it.
struct InterfaceAddress {
    std::string text;  // numeric form: "192.168.1.5", "2001:db8::5"
    bool ipv6 = false;
    bool loopback = false;  // the interface is a loopback one
};

// Every IPv4 and IPv6 address of this machine's interfaces that are up, in the
// order the system lists them; empty when they cannot be read.
std::vector<InterfaceAddress> interface_addresses();

// This machine's name, or "" when it has none worth offering ("localhost").
std::string machine_name();

// What to offer to people who want to connect, each once, in this order: the
// machine's name (unless empty), the IPv4 addresses, the IPv6 ones, then
// 127.0.0.1. Loopback interfaces and IPv6 link-local addresses (which need an
// interface name to be used) are left out.
std::vector<std::string> reachable_hosts(const std::string& name, const std::vector<InterfaceAddress>& addresses);
