/*
 * Checks the two steps that tell people how to reach a shared server: announced_hosts picks the
 * hosts that fit the bind address, and share_announcement turns such a list into the text. Both
 * get fixed values, so the machine's own interfaces play no part.
 */
#include "server/share_announcement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first flag is true for the IPv6 address, the second for the loopback one. Loopback stands
// first here but is expected last in the announced lists.
const std::vector<InterfaceAddress> kInterfaces = {
    {"127.0.0.1", false, true},
    {"192.168.1.5", false, false},
    {"2001:db8::5", true, false},
};

}  // namespace

// A specific address is announced alone, even ::1, which is not among kInterfaces.
TEST(ShareAnnouncement, WhichHostsForWhichBinding) {
    const struct {
        std::string bind;
        std::vector<std::string> hosts;
    } cases[] = {
        {"", {"studio", "192.168.1.5", "2001:db8::5", "127.0.0.1"}},
        {"::", {"studio", "192.168.1.5", "2001:db8::5", "127.0.0.1"}},
        {"0.0.0.0", {"studio", "192.168.1.5", "127.0.0.1"}},              // IPv4 only
        {"0::0", {"studio", "192.168.1.5", "2001:db8::5", "127.0.0.1"}},  // "::" spelt otherwise
        {"127.0.0.1", {"127.0.0.1"}},
        {"192.168.1.5", {"192.168.1.5"}},
        {"::1", {"::1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(announced_hosts(c.bind, "studio", kInterfaces), c.hosts) << c.bind;
}

TEST(ShareAnnouncement, ClientCommandsAndWebAddresses) {
    // In a web address the IPv6 host needs brackets, or its colons would run into the one before
    // the port; the client command takes it bare.
    EXPECT_EQ(share_announcement({"studio", "2001:db8::5", "127.0.0.1"}, "27015", 8080),
              "To watch, run one of these commands:\n"
              "    tintlimb-client studio\n"
              "    tintlimb-client 2001:db8::5\n"
              "    tintlimb-client 127.0.0.1\n"
              "or open one of these addresses in a browser:\n"
              "    http://studio:8080/\n"
              "    http://[2001:db8::5]:8080/\n"
              "    http://127.0.0.1:8080/\n");
    // Another port is named in the command; no web view, no addresses.
    EXPECT_EQ(share_announcement({"127.0.0.1"}, "27100", 0),
              "To watch, run one of these commands:\n"
              "    tintlimb-client --port 27100 127.0.0.1\n");
}
