/*
 * Works out which hosts a server can be reached at from its bind address, then builds the text
 * offering them as client commands and web links. Both are plain functions of their arguments; the
 * hosts of the first are the input of the second.
 */
#include "server/share_announcement.h"

#include <boost/asio/ip/address.hpp>

#include "platform/net.h"

std::vector<std::string> announced_hosts(const std::string& bind_address, const std::string& machine,
                                         const std::vector<InterfaceAddress>& addresses) {
    // "::", "0.0.0.0" and their other spellings ("0::0", "::0.0.0.0") are
    // every address, never one to type.
    boost::system::error_code error;
    const boost::asio::ip::address bound =
        bind_address.empty() ? boost::asio::ip::address() : boost::asio::ip::make_address(bind_address, error);
    // A host name fails to parse and is returned as given.
    if (!bind_address.empty() && (error || !bound.is_unspecified())) return {bind_address};
    std::vector<InterfaceAddress> usable;
    for (const InterfaceAddress& address : addresses)
        if (!(address.ipv6 && !bind_address.empty() && bound.is_v4())) usable.push_back(address);
    return reachable_hosts(machine, usable);
}

std::string share_announcement(const std::vector<std::string>& hosts, const std::string& port,
                               unsigned short web_port) {
    const std::string client = port == kArmLinkPort ? "tintlimb-client " : "tintlimb-client --port " + port + " ";
    std::string text = "To watch, run one of these commands:\n";
    for (const std::string& host : hosts) text += "    " + client + host + "\n";
    if (web_port == 0) return text;
    text += "or open one of these addresses in a browser:\n";
    for (const std::string& host : hosts) {
        const bool ipv6 = host.find(':') != std::string::npos;
        text += "    http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(web_port) + "/\n";
    }
    return text;
}
