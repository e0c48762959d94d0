/*
 * Runs both ends of the TCP start-up over real loopback sockets: the server side that waits for
 * one client, and the client side that connects to a server. Each outcome is checked three ways:
 * the socket returned, the exit status and the exact console text. The later tests watch
 * descriptors instead, to show that a failed start-up leaves none open and that OwnedSocket closes
 * what it holds unless it was released or moved from.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "platform/net.h"
#include "platform/tcp_link.h"
#include "tests/support/loopback.h"

TEST(NetworkStartup, AcceptsOneClientSilentlyThenStopsListening) {
    const std::string port = free_port();
    CapturedConsole console;
    // network_startup returns only once a client has connected, so it runs on its own thread while
    // this one plays the client.
    auto startup = std::async(std::launch::async, [&] { return network_startup(console, port.c_str()); });

    int client = -1;
    // The listener may not be up yet when the first attempts are made, so they are repeated for
    // about 5 s (500 times 10 ms).
    for (int attempt = 0; attempt < 500 && client < 0; ++attempt) {
        client = connect_loopback(std::stoi(port));
        if (client < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(client, 0);
    // get() waits for the thread to finish, so the console can be read below without a race.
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
    EXPECT_EQ(result.reason, "Address already in use: is another server running? try --port");
}

TEST(NetworkStartup, ResolverFailureIsReported) {
    CapturedConsole console;
    const NetworkStartup result = network_startup(console, "no-such-service");
    EXPECT_EQ(result.exit_status, 1);
    // rfind with position 0 tests for a prefix. The minus sign belongs to it because getaddrinfo's
    // error codes are negative here; the number itself is left open.
    EXPECT_EQ(console.text().rfind("getaddrinfo failed with error: -", 0), 0u) << console.text();
}

TEST(ServerConnection, ConnectsToAListeningServer) {
    LoopbackPort server(true);
    // localhost may resolve to ::1 first, where nothing listens; that attempt
    // fails quietly and the IPv4 one connects.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        CapturedConsole console;
        const ServerConnection connection = connect_to_server(console, host, server.service().c_str());
        ASSERT_NE(connection.connect_socket, kInvalidSocket) << host;
        EXPECT_EQ(connection.exit_status, 0);
        EXPECT_EQ(console.text(), "");
        close_socket(connection.connect_socket);
    }
}

TEST(ServerConnection, NoServerFails) {
    // A port that is bound but not listening refuses connections, and holding it keeps another
    // process from starting a server there meanwhile.
    LoopbackPort bound_not_listening(false);
    CapturedConsole console;
    const ServerConnection connection = connect_to_server(console, "localhost", bound_not_listening.service().c_str());
    EXPECT_EQ(connection.connect_socket, kInvalidSocket);
    EXPECT_EQ(connection.exit_status, 1);
    EXPECT_EQ(console.text(), "Unable to connect to server!\n");
    EXPECT_EQ(connection.reason, "Connection refused");
    // Tells this failure from the one in the next test: here the name was resolved and the
    // connection failed.
    EXPECT_TRUE(connection.resolved);
}

TEST(ServerConnection, ResolverFailureIsReported) {
    CapturedConsole console;
    const ServerConnection connection = connect_to_server(console, "127.0.0.1", "no-such-service");
    EXPECT_EQ(connection.exit_status, 1);
    EXPECT_EQ(console.text().rfind("getaddrinfo failed with error: -", 0), 0u) << console.text();
    EXPECT_FALSE(connection.resolved);
    EXPECT_FALSE(connection.reason.empty());
}

namespace {

// How many file descriptors the process has open now.
int open_descriptors() {
    // Reading the directory takes a descriptor of its own, which is counted too. It adds the same
    // one to every count, so comparisons between two counts hold.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// F_GETFD changes nothing and fails with EBADF on a number that is not open.
bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

}  // namespace

TEST(TcpLink, EveryFailedStartUpClosesWhatItOpened) {
    // Both ports stay open across all the cases, so they are part of the count before and after
    // alike.
    LoopbackPort taken(true);
    LoopbackPort bound_not_listening(false);
    const struct {
        const char* what;
        std::function<int(Console&)> start;  // the exit status
    } cases[] = {
        {"server: bind fails", [&](Console& c) { return network_startup(c, taken.service().c_str()).exit_status; }},
        {"server: no address", [](Console& c) { return network_startup(c, "no-such-service").exit_status; }},
        {"client: every address refuses",
         [&](Console& c) {
             return connect_to_server(c, "localhost", bound_not_listening.service().c_str()).exit_status;
         }},
        {"client: no address",
         [](Console& c) { return connect_to_server(c, "127.0.0.1", "no-such-service").exit_status; }},
    };
    for (const auto& c : cases) {
        // Made before the first count, so that anything the console itself opens is not taken for
        // a leak.
        CapturedConsole console;
        const int before = open_descriptors();
        EXPECT_EQ(c.start(console), 1) << c.what;
        EXPECT_EQ(open_descriptors(), before) << c.what << ": " << console.text();
    }
}

TEST(TcpLink, AnOwnedSocketClosesUnlessHandedOn) {
    int kept = -1;
    int dropped = -1;
    int replaced = -1;
    {
        OwnedSocket handed_on(socket(AF_INET, SOCK_STREAM, 0));
        OwnedSocket going(socket(AF_INET, SOCK_STREAM, 0));
        OwnedSocket moved_over(socket(AF_INET, SOCK_STREAM, 0));
        // Plain numbers are kept because the owners give them up or are destroyed before the last
        // checks.
        kept = handed_on.get();
        dropped = going.get();
        replaced = moved_over.get();
        ASSERT_TRUE(is_open(kept) && is_open(dropped) && is_open(replaced));

        EXPECT_EQ(handed_on.release(), kept);
        EXPECT_FALSE(handed_on.valid());
        moved_over = std::move(going);  // the socket it held is closed at once
        // No descriptor has been opened since, so the number cannot have been reused and must read
        // as closed.
        EXPECT_FALSE(is_open(replaced));
        EXPECT_FALSE(going.valid());
        EXPECT_EQ(moved_over.get(), dropped);
    }
    // Both remaining owners are gone now. The released socket outlived its owner, while the moved
    // one was closed by moved_over.
    EXPECT_TRUE(is_open(kept));
    EXPECT_FALSE(is_open(dropped));
    // After release() the socket belongs to the test, which has to close it.
    close_socket(kept);
}
