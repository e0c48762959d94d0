/*
 * Checks the list of host names and addresses offered for reaching this machine. Two tests feed
 * reachable_hosts made-up interfaces, which fixes the order exactly; the last uses the real
 * machine, where only general rules can be checked.
 */
#include "platform/local_addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ReachableHosts, NameThenOutsideAddressesThenLoopback) {
    const std::vector<InterfaceAddress> interfaces = {
        {"127.0.0.1", false, true},
        {"::1", true, true},
        {"fe80::1c2:3ff:fe44:5566", true, false},  // link-local: needs an interface name
        {"2001:db8::5", true, false},
        {"192.168.1.5", false, false},
        {"10.0.0.7", false, false},
        {"192.168.1.5", false, false},  // on two interfaces: offered once
    };
    EXPECT_EQ(reachable_hosts("studio", interfaces),
              (std::vector<std::string>{"studio", "192.168.1.5", "10.0.0.7", "2001:db8::5", "127.0.0.1"}));
}

TEST(ReachableHosts, AMachineWithoutNameOrNetworkStillOffersLoopback) {
    EXPECT_EQ(reachable_hosts("", {}), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(reachable_hosts("", {{"127.0.0.1", false, true}}), std::vector<std::string>{"127.0.0.1"});
}

TEST(ReachableHosts, TheRealListHasLoopbackAndNoLinkLocal) {
    const std::vector<std::string> hosts = reachable_hosts(machine_name(), interface_addresses());
    ASSERT_FALSE(hosts.empty());
    EXPECT_EQ(hosts.back(), "127.0.0.1");
    for (const std::string& host : hosts) {
        EXPECT_NE(host, "::1");
        EXPECT_NE(host.rfind("fe80:", 0), 0u) << host;
    }
}
