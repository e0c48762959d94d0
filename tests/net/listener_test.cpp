#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/listener.h"

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
    return found;
}

// Holds every descriptor the process may still open, until released.
class DescriptorsTaken {
public:
    DescriptorsTaken() {
        for (;;) {
            const int fd = open("/dev/null", O_RDONLY);
            if (fd < 0) break;
            fds_.push_back(fd);
        }
    }
    ~DescriptorsTaken() { release(); }
    void release() {
        for (int fd : fds_) close(fd);
        fds_.clear();
    }

private:
    std::vector<int> fds_;
};

// A lower soft limit for one test, so that running out is cheap.
class LowDescriptorLimit {
public:
    explicit LowDescriptorLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit low = saved_;
        low.rlim_cur = soft;
        setrlimit(RLIMIT_NOFILE, &low);
    }
    ~LowDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

}  // namespace

TEST(AcceptBackOff, WaitsLongerUpToASecondAndSpeaksOncePerEpisode) {
    AcceptBackOff back_off;
    const std::vector<uint32_t> waits = {100, 200, 400, 800, 1000, 1000, 1000};
    for (std::size_t i = 0; i < waits.size(); ++i) {
        EXPECT_EQ(back_off.failed(), waits[i]) << "failure " << i + 1;
        EXPECT_EQ(back_off.episode_began(), i == 0);
    }
    EXPECT_EQ(back_off.succeeded(), waits.size());
    EXPECT_EQ(back_off.succeeded(), 0u);
    EXPECT_EQ(back_off.failed(), 100u);  // a new episode starts over
    EXPECT_TRUE(back_off.episode_began());
}

TEST(EndpointText, NamesAddressesAsTheConsoleDoes) {
    const struct {
        const char* address;
        unsigned short port;
        const char* text;
    } cases[] = {{"127.0.0.1", 40112, "127.0.0.1:40112"},
                 {"::1", 40112, "[::1]:40112"},
                 {"::ffff:192.0.2.7", 80, "192.0.2.7:80"},  // IPv4 on a dual-stack socket
                 {"::", 27015, "[::]:27015"}};
    for (const auto& c : cases)
        EXPECT_EQ(endpoint_text(tcp::endpoint(asio::ip::make_address(c.address), c.port)), c.text);
}

TEST(OpenListener, NamesTheStepThatFailed) {
    asio::io_context io;
    tcp::acceptor first(io);
    ASSERT_FALSE(open_listener(first, tcp::endpoint(asio::ip::address_v4::loopback(), 0)));
    tcp::acceptor second(io);
    const std::optional<ListenFailure> failed =
        open_listener(second, tcp::endpoint(asio::ip::address_v4::loopback(), first.local_endpoint().port()));
    ASSERT_TRUE(failed);
    EXPECT_STREQ(listen_step_name(failed->step), "bind");
    EXPECT_EQ(failed->error, asio::error::address_in_use);
    EXPECT_FALSE(second.is_open());
}

// Out of descriptors, the kernel keeps the waiting connections and every
// accept fails at once: the loop must wait between attempts rather than
// spin, say so once, and take the connections once descriptors are free.
TEST(AcceptLoop, BacksOffWhileOutOfDescriptorsAndRecovers) {
    LowDescriptorLimit limit(128);
    asio::io_context io;
    CapturedConsole console;
    tcp::acceptor acceptor(io);
    ASSERT_FALSE(open_listener(acceptor, tcp::endpoint(asio::ip::address_v4::loopback(), 0)));
    const unsigned short port = acceptor.local_endpoint().port();
    std::size_t taken = 0;
    const auto loop = AcceptLoop::start(std::move(acceptor), console, [&taken](tcp::socket) { ++taken; });

    std::vector<tcp::socket> clients;
    for (int i = 0; i < 3; ++i) {
        clients.emplace_back(io);
        clients.back().connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    }
    DescriptorsTaken all;
    // 1.5 s out of descriptors: 100 + 200 + 400 + 800 ms of waiting allows
    // five attempts; a loop that spun would make thousands.
    io.run_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(taken, 0u);
    EXPECT_GE(loop->failed_attempts(), 2u);
    EXPECT_LE(loop->failed_attempts(), 6u);
    EXPECT_EQ(count(console.text(), "accept failed with error: "), 1u) << console.text();

    all.release();
    io.restart();
    for (int round = 0; round < 300 && taken < clients.size(); ++round) io.run_for(std::chrono::milliseconds(10));
    EXPECT_EQ(taken, clients.size());
    EXPECT_EQ(count(console.text(), "Accepting connections again on 127.0.0.1:"), 1u) << console.text();
    loop->close();
}
