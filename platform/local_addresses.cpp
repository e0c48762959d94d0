/*
 * Reads the interface addresses and the host name from the system, and separately orders such
 * values into the list of hosts to offer. reachable_hosts queries nothing itself, so its result
 * depends on its arguments alone. A reader that fails returns an empty result, which
 * reachable_hosts accepts, still listing 127.0.0.1.
 */
#include "platform/local_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>

std::vector<InterfaceAddress> interface_addresses() {
    std::vector<InterfaceAddress> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested before its
        // family is read.
        if (entry->ifa_addr == nullptr || !(entry->ifa_flags & IFF_UP)) continue;
        const int family = entry->ifa_addr->sa_family;
        char text[INET6_ADDRSTRLEN] = {};
        const void* address = nullptr;
        if (family == AF_INET)
            address = &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        else if (family == AF_INET6)
            address = &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
        // Entries of other families leave address null and are dropped here.
        if (address == nullptr || inet_ntop(family, address, text, sizeof text) == nullptr) continue;
        found.push_back({text, family == AF_INET6, (entry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    freeifaddrs(list);
    return found;
}

std::string machine_name() {
    char name[256] = {};
    // The last byte stays zero, so even a truncated name is terminated.
    if (gethostname(name, sizeof name - 1) != 0) return "";
    const std::string text = name;
    return text == "localhost" || text == "localhost.localdomain" ? "" : text;
}

namespace {

bool link_local_ipv6(const std::string& text) {
    in6_addr address{};
    return inet_pton(AF_INET6, text.c_str(), &address) == 1 && IN6_IS_ADDR_LINKLOCAL(&address);
}

}  // namespace

std::vector<std::string> reachable_hosts(const std::string& name, const std::vector<InterfaceAddress>& addresses) {
    std::vector<std::string> hosts;
    auto add = [&hosts](const std::string& host) {
        if (!host.empty() && std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
    };
    add(name);
    // Two passes put IPv4 first yet keep the given order within each family.
    for (bool ipv6 : {false, true})
        for (const InterfaceAddress& address : addresses)
            if (address.ipv6 == ipv6 && !address.loopback && !(ipv6 && link_local_ipv6(address.text)))
                add(address.text);
    add("127.0.0.1");
    return hosts;
}
