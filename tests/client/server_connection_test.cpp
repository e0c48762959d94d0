/*
 * Checks how a client picks a host name from typed input and then connects to it. A host name is
 * read from a stream first, and connect_to_server takes that host with a service and returns a
 * socket together with an exit status. On success the socket is valid, the status is 0 and the
 * console stays empty; on failure the status is 1 and one message explains why.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "client/server_connection.h"
#include "platform/net.h"
#include "tests/client/loopback.h"

TEST(ServerConnection, HostNameIsOneWordOrLocalhost) {
    const struct {
        std::string typed;
        std::string host;
        std::string left;
    } cases[] = {
        {"10.0.0.5 extra\n", "10.0.0.5", " extra\n"},
        {"\n\n  server\n", "server", "\n"},
        {"", "localhost", ""},
        {"  \n\n", "localhost", ""},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.typed);
        EXPECT_EQ(read_host_name(in), c.host);
        in.clear();
        // istreambuf_iterator skips no whitespace, so the blank in " extra\n" counts as unread
        // input.
        std::string rest(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(rest, c.left);
    }
}

TEST(ServerConnection, ConnectsToAListeningServer) {
    LoopbackPort server(true);
    // localhost may resolve to ::1 first, where nothing listens; that attempt
    // fails quietly and the IPv4 one connects.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        CapturedConsole console;
        const ServerConnection connection = connect_to_server(console, host, server.service().c_str());
        // A failed connection ends the test here, so close_socket below is given a valid socket.
        ASSERT_NE(connection.connect_socket, kInvalidSocket) << host;
        EXPECT_EQ(connection.exit_status, 0);
        EXPECT_EQ(console.text(), "");
        close_socket(connection.connect_socket);
    }
}

TEST(ServerConnection, NoServerFails) {
    LoopbackPort bound_not_listening(false);
    CapturedConsole console;
    const ServerConnection connection =
        connect_to_server(console, "localhost", bound_not_listening.service().c_str());
    EXPECT_EQ(connection.connect_socket, kInvalidSocket);
    EXPECT_EQ(connection.exit_status, 1);
    EXPECT_EQ(console.text(), "Unable to connect to server!\n");
}

TEST(ServerConnection, ResolverFailureIsReported) {
    CapturedConsole console;
    const ServerConnection connection = connect_to_server(console, "127.0.0.1", "no-such-service");
    EXPECT_EQ(connection.exit_status, 1);
    // rfind from position 0 is a prefix test; the digits after the minus sign depend on the
    // resolver.
    EXPECT_EQ(console.text().rfind("getaddrinfo failed with error: -", 0), 0u) << console.text();
}
