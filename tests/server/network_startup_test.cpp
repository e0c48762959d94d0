/*
 * Runs the blocking start-up against real loopback sockets: one client is accepted and the port
 * closed behind it, while a taken port and an unresolvable service name each end in exit status 1
 * with a message on the console.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/net.h"
#include "server/network_startup.h"
#include "tests/client/loopback.h"

TEST(NetworkStartup, AcceptsOneClientSilentlyThenStopsListening) {
    const std::string port = free_port();
    CapturedConsole console;
    // The call returns a socket only after a client has connected, so it needs a thread of its
    // own.
    auto startup = std::async(std::launch::async, [&] { return network_startup(console, port.c_str()); });

    int client = -1;
    // The other thread may not be listening yet, so a failed connect is tried again, up to 500
    // times 10 ms, about five seconds.
    for (int attempt = 0; attempt < 500 && client < 0; ++attempt) {
        client = connect_loopback(std::stoi(port));
        if (client < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(client, 0);
    const NetworkStartup result = startup.get();
    ASSERT_NE(result.client_socket, kInvalidSocket);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(console.text(), "");

    EXPECT_EQ(send_bytes(result.client_socket, "0 91 0 0 0 ", 11), 11);
    EXPECT_EQ(read_available(client, 1000), "0 91 0 0 0 ");

    EXPECT_EQ(connect_loopback(std::stoi(port)), -1);  // nothing listens any more
    close(client);
    close_socket(result.client_socket);
}

TEST(NetworkStartup, PortInUseFailsInBind) {
    LoopbackPort taken(true);
    CapturedConsole console;
    const NetworkStartup result = network_startup(console, taken.service().c_str());
    EXPECT_EQ(result.client_socket, kInvalidSocket);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(console.text(), "bind failed with error: " + std::to_string(EADDRINUSE) + "\n");
}

TEST(NetworkStartup, ResolverFailureIsReported) {
    CapturedConsole console;
    const NetworkStartup result = network_startup(console, "no-such-service");
    EXPECT_EQ(result.exit_status, 1);
    // Only the prefix is compared, since the resolver's error number depends on the platform.
    EXPECT_EQ(console.text().rfind("getaddrinfo failed with error: -", 0), 0u) << console.text();
}
