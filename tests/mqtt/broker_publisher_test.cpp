// The server's publishing thread and the libmosquitto shell against a real
// mosquitto, started by the test on a loopback port of its own: a broker
// that is not there yet costs the publisher's callers nothing, and once it is
// up a subscriber gets the online status and a snapshot that holds
// everything published meanwhile, then numbered live items; a broker that
// goes and comes back gets a fresh snapshot; a stop leaves "offline".
#include "mqtt/broker_publisher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mqtt/feed_payload.h"
#include "mqtt/mosquitto_link.h"
#include "mqtt/picture_stitcher.h"
#include "platform/console.h"
#include "tests/mqtt/feed_model.h"

namespace {

using Clock = std::chrono::steady_clock;

int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

bool port_answers(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

// mosquitto on 127.0.0.1:port, no persistence: a restart forgets what was retained.
class Broker {
public:
    explicit Broker(int port, const std::string& more = "")
        : port_(port), config_(::testing::TempDir() + "tintlimb-mosquitto-" + std::to_string(getpid()) + ".conf") {
        std::ofstream(config_) << "listener " << port << " 127.0.0.1\nallow_anonymous true\npersistence false\n"
                               << more;
    }
    ~Broker() {
        stop();
        std::remove(config_.c_str());
    }
    void start() {
        pid_ = fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            // Debian's broker lives in /usr/sbin, which a user's PATH may lack.
            execl("/usr/sbin/mosquitto", "mosquitto", "-c", config_.c_str(), static_cast<char*>(nullptr));
            execlp("mosquitto", "mosquitto", "-c", config_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!port_answers(port_) && Clock::now() < deadline) usleep(20000);
        ASSERT_TRUE(port_answers(port_)) << "mosquitto did not start";
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    int port_;
    std::string config_;
    pid_t pid_ = -1;
};

// A subscriber to every topic of the feed, pumped by the test's own thread.
struct Subscriber {
    std::map<std::string, std::vector<std::string>> got;  // by topic's last level
    bool connected = false;
    MosquittoLink link;

    explicit Subscriber(int port)
        : link("tintlimb-test-subscriber-" + std::to_string(getpid()), BrokerAddress{"127.0.0.1", port}, std::nullopt,
               std::nullopt,
               LinkHandlers{[this] {
                                connected = true;
                                link.subscribe("tintlimb/test/#", 1);
                            },
                            [this](const std::string&) { connected = false; },
                            [this](const std::string& topic, std::string_view payload) {
                                got[topic.substr(topic.rfind('/') + 1)].emplace_back(payload);
                            },
                            {}}) {
        link.connect();
    }

    // Pumps the session until done() or the deadline.
    bool pump_until(const std::function<bool()>& done, int seconds = 10) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (Clock::now() > deadline) return false;
            pollfd watched{link.socket(), static_cast<short>(POLLIN | (link.wants_write() ? POLLOUT : 0)), 0};
            if (watched.fd < 0) {
                usleep(20000);
                link.connect();
                continue;
            }
            poll(&watched, 1, 50);
            if (watched.revents & (POLLIN | POLLERR | POLLHUP)) link.readable();
            if (watched.revents & POLLOUT) link.writable();
            link.housekeeping();
        }
        return true;
    }
};

TEST(BrokerPublisher, ABrokerLateOrGoneCostsNothingAndGetsTheWholePictureOnceThere) {
    const int port = free_port();
    Broker broker(port);
    CapturedConsole console;
    BrokerPublisher publisher(PublisherSettings{{"127.0.0.1", port}, "test", std::nullopt, {}, {}}, console);
    publisher.start();

    // No broker yet: the callers go on (nothing waits for it), one console line.
    for (int i = 0; i < 200; ++i) publisher.publish_state("0 90 " + std::to_string(i) + " 0 1 ", {{i * 10, 100}});
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (console.text().find("cannot be reached") == std::string::npos && Clock::now() < deadline) usleep(10000);
    EXPECT_NE(console.text().find("The MQTT broker at 127.0.0.1:" + std::to_string(port) + " cannot be reached ("),
              std::string::npos)
        << console.text();

    broker.start();
    Subscriber viewer(port);
    ASSERT_TRUE(viewer.pump_until([&] { return !viewer.got["picture"].empty(); }, 15)) << console.text();
    EXPECT_EQ(console.text().find("cannot be reached"), console.text().rfind("cannot be reached"))
        << "one line for the whole episode: " << console.text();
    ASSERT_FALSE(viewer.got["status"].empty());
    EXPECT_EQ(viewer.got["status"].back().substr(0, 9), "online 4 ");
    PictureModel picture;
    const std::optional<FeedPayload> snapshot = parse_feed_payload(viewer.got["picture"].back());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->header.sequence, 200u);
    picture.apply(snapshot->tokens);
    EXPECT_EQ(picture.dots.size(), 200u) << "everything published while the broker was away";
    EXPECT_EQ(picture.pose, "0 90 199 0 1 ");

    // Live items follow, numbered on.
    publisher.publish_state("0 1 2 3 1 ", {{5, 5}});
    publisher.publish_clear();
    ASSERT_TRUE(viewer.pump_until([&] {
        for (const std::string& payload : viewer.got["live"])
            if (payload.find(" 202 #clear ") != std::string::npos) return true;
        return false;
    }));
    PictureStitcher stitcher;
    stitcher.picture(viewer.got["picture"].back());
    for (const std::string& payload : viewer.got["live"]) stitcher.live(payload);
    EXPECT_EQ(stitcher.sequence(), 202u);

    // The broker goes and comes back, forgetting what it retained: a fresh snapshot.
    broker.stop();
    publisher.publish_state("0 7 7 7 1 ", {{70, 70}});
    broker.start();
    viewer.got.clear();
    ASSERT_TRUE(viewer.pump_until(
        [&] {
            for (const std::string& payload : viewer.got["picture"])
                if (payload.find(" 203 @70,70 0 7 7 7 1 ") != std::string::npos) return true;
            return false;
        },
        20))
        << console.text();
    EXPECT_NE(console.text().find("Publishing again to the MQTT broker"), std::string::npos) << console.text();

    publisher.stop();
    ASSERT_TRUE(
        viewer.pump_until([&] { return !viewer.got["status"].empty() && viewer.got["status"].back() == "offline"; }));
}

// mqtts:// speaks TLS and checks the broker's certificate: a broker whose
// certificate no authority of the system signed is never published to.
TEST(BrokerPublisher, ABrokerWithACertificateNoAuthoritySignedIsRefused) {
    const std::string folder = ::testing::TempDir() + "tintlimb-tls-" + std::to_string(getpid());
    const std::string make = "mkdir -p " + folder + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout " + folder +
                             "/key.pem -out " + folder +
                             "/cert.pem -days 1 -subj /CN=localhost 2>/dev/null && chmod 755 " + folder +
                             " && chmod 644 " + folder + "/*.pem";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const int port = free_port();
    Broker broker(port, "certfile " + folder + "/cert.pem\nkeyfile " + folder + "/key.pem\n");
    broker.start();
    CapturedConsole console;
    BrokerPublisher publisher(PublisherSettings{{"localhost", port, true}, "test", std::nullopt, {}, {}}, console);
    publisher.start();
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (console.text().find("cannot be reached") == std::string::npos && Clock::now() < deadline) usleep(10000);
    publisher.stop();
    EXPECT_NE(console.text().find("cannot be reached (A TLS error occurred.)"), std::string::npos) << console.text();
    EXPECT_EQ(console.text().find("Publishing to"), std::string::npos) << console.text();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
