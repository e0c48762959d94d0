// The network thread over real loopback TCP: the share mode's listener and
// viewers, the single-client mode's one peer, and what the window thread's
// queue reaches them as.
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "net/sender.h"
#include "net/viewer_service.h"
#include "platform/ticks.h"
#include "tests/support/loopback.h"
#include "tests/support/viewer_stream_reader.h"
#include "wire/joint_state_message.h"
#include "wire/viewer_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

// Builds the start arm with only its first joint turned. The forward_kinematics call brings the
// tip in line with the new angle, which matters because the exact form's last digit depends on
// whether the dot under the tip was painted.
Arm arm_with_joint_1(double degrees) {
    Arm arm = make_start_arm();
    arm.links[1].params.angle = degrees;
    forward_kinematics(arm);
    return arm;
}

// The count includes the "." and ".." entries and the descriptor opendir itself holds. That excess
// is the same on every call, so only differences between two counts mean anything.
int open_descriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (readdir(dir)) ++count;
    closedir(dir);
    return count;
}

// Reads from fd until done(text) holds or the time is up; done is asked
// whenever the bytes pause.
std::string read_until(int fd, const std::function<bool(const std::string&)>& done, int timeout_ms = 10000) {
    std::string got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
        const std::string more = read_available(fd, 50);
        got += more;
        // Asked only after a 50 ms read brought nothing, so bytes sent beyond the expected ones
        // usually land in the result too and make an exact comparison fail. On a timeout the
        // partial text is returned, so callers check it again.
        if (more.empty() && done(got)) break;
    }
    return got;
}

// True once the peer has closed the connection (a read gives 0 or an error).
bool closed_by_peer(int fd, int timeout_ms = 5000) {
    // Pending bytes are read and dropped one at a time until the end of the stream or an error
    // shows, so nothing useful can be read from fd afterwards.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char byte;
        const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
        if (n <= 0) return true;
    }
    return false;
}

// MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would end the
// whole test run. A failed ASSERT here leaves only this function, not the calling test.
void say(int fd, std::string_view bytes) {
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// A share-mode server on a free loopback port, and the window thread's side
// of its link; the test thread plays the window.
struct ShareFixture {
    explicit ShareFixture(std::size_t max_viewers = 16)
        : service(settings(max_viewers), console, ticks_since_start, link.queue) {
        // Set in the body, once service exists, and before start(), so no state is queued without
        // a way to wake the network thread.
        link.wake = [this] { service.wake(); };
        EXPECT_TRUE(service.listen("127.0.0.1", port)) << console.text();
        service.start();
    }
    // Stops the network thread while the console and the link's queue it uses are still alive.
    ~ShareFixture() { service.stop(); }

    static HubSettings settings(std::size_t max_viewers) {
        HubSettings s;
        s.max_viewers = max_viewers;
        return s;
    }

    int connect() { return connect_loopback(std::stoi(port)); }

    // A move that paints a dot of its own at (x, y).
    void paint(double joint_1, CanvasPoint dot) {
        // The dot has to be in the trail before the state is queued, since a queued state carries
        // the dots added since the previous one.
        trail.add(dot);
        queue_joint_state(link, arm_with_joint_1(joint_1), trail, true, false);
    }

    // The order of these members matters: service is constructed from console and link.queue, so
    // both must be declared before it, and they outlive it on destruction.
    CapturedConsole console;
    ServerLink link{console, ticks_since_start, {}, nullptr, 0};
    ViewerService service;
    PaintTrail trail;
    std::string port = free_port();
};

}  // namespace

TEST(ViewerService, OldStyleAndHelloViewersEachGetTheirStream) {
    ShareFixture f;
    const int old_style = f.connect();
    const int viewer = f.connect();
    say(viewer, kViewerHello);
    // Gives the service time to take both connections and read the hello before the first state is
    // queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    std::string legacy;
    for (int k = 0; k < 40; ++k) {
        f.paint(100 + k, {k, 2 * k});
        legacy += format_joint_state(arm_with_joint_1(100 + k), true);
    }
    const std::string old_got = read_until(old_style, [&](const std::string& t) { return t.size() >= legacy.size(); });
    EXPECT_EQ(old_got, legacy) << "six digits, in order, nothing else";

    const std::string new_got =
        read_until(viewer, [&](const std::string& t) { return read_new_stream(t).dots.size() >= 40; });
    const ReadPicture read = read_new_stream(new_got);
    EXPECT_EQ(read.dots, f.trail.dots());
    // The tip's own dot is not among the painted ones here: digit 0.
    EXPECT_EQ(read.pose, format_exact_joint_state(arm_with_joint_1(139), false));
    close(old_style);
    close(viewer);
}

TEST(ViewerService, ALateJoinerGetsTheWholePictureAndASlowOneCatchesUp) {
    ShareFixture f;
    const int stalled = f.connect();
    say(stalled, kViewerHello);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // 100,000 painted moves while the stalled viewer reads nothing.
    for (int k = 0; k < 100000; ++k) f.paint(k * 0.001, {k % 800, k / 800});
    const int late = f.connect();
    say(late, kViewerHello);
    // Complete means all the dots and the final pose, joint 1 at 99.999; dots alone could be
    // complete before the last pose has arrived.
    auto whole = [&](const std::string& t) {
        const ReadPicture r = read_new_stream(t);
        return r.dots.size() == 100000 && r.pose == format_exact_joint_state(arm_with_joint_1(99999 * 0.001), false);
    };
    const std::string late_got = read_until(late, whole);
    EXPECT_TRUE(whole(late_got)) << read_new_stream(late_got).dots.size() << " dots";
    const std::string stalled_got = read_until(stalled, whole, 30000);
    EXPECT_TRUE(whole(stalled_got)) << read_new_stream(stalled_got).dots.size() << " dots";
    EXPECT_EQ(read_new_stream(stalled_got).dots, f.trail.dots()) << "every dot, in the order painted";
    close(stalled);
    close(late);
}

TEST(ViewerService, BadPeersAreClosedAndTheOthersGoOn) {
    // With a limit of three, good keeps one place throughout. Waiting for garbage and then flood
    // to be closed frees their places, so second and third fill the limit without saying a word
    // and the next connection is the one refused.
    ShareFixture f(3);
    const int good = f.connect();
    say(good, kViewerHello);
    const int garbage = f.connect();
    say(garbage, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(closed_by_peer(garbage));
    const int flood = f.connect();
    say(flood, std::string(300, 'x'));
    EXPECT_TRUE(closed_by_peer(flood));

    const int second = f.connect();
    const int third = f.connect();
    const int one_too_many = f.connect();
    EXPECT_TRUE(closed_by_peer(one_too_many)) << "three viewers at most";

    f.paint(91, {5, 5});
    const std::string got = read_until(good, [](const std::string& t) { return read_new_stream(t).dots.size() == 1; });
    EXPECT_EQ(read_new_stream(got).dots, f.trail.dots());
    for (int fd : {good, garbage, flood, second, third, one_too_many}) close(fd);
    const std::string lines = f.console.text();
    EXPECT_NE(lines.find("closed: sent something that is not a hello"), std::string::npos) << lines;
    EXPECT_NE(lines.find("refused: 3 viewers already"), std::string::npos) << lines;
}

TEST(ViewerService, AThousandConnectsAndHangUpsLeaveNoDescriptorBehind) {
    ShareFixture f;
    // Warm up: the first connection sets up whatever the service keeps.
    close(f.connect());
    // Lets the service drop the warm-up connection first; if its descriptor were still counted in
    // before, the final count would come out lower and never match.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int before = open_descriptors();
    for (int i = 0; i < 1000; ++i) {
        const int fd = f.connect();
        ASSERT_GE(fd, 0) << "connection " << i;
        if (i % 3 == 1) say(fd, "tintlimb hel");  // a hello begun, then gone
        close(fd);
    }
    int after = open_descriptors();
    // The service notices hang-ups in its own time, so the count gets up to 100 waits of 50 ms,
    // about 5 seconds, to settle.
    for (int wait = 0; wait < 100 && after != before; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        after = open_descriptors();
    }
    EXPECT_EQ(after, before);
}

TEST(ViewerService, TheSingleClientKeepsItsStreamAndReportsFailedSends) {
    CapturedConsole console;
    ServerLink link{console, ticks_since_start, {}, nullptr, 0};
    HubSettings single;
    single.max_viewers = 1;
    // Keeps the peer after a failed send, so later messages are still tried on the dead
    // connection; the count of five at the end rests on this.
    single.keep_failed_viewers = true;
    single.announce_viewers = false;
    ViewerService service(single, console, ticks_since_start, link.queue);
    link.wake = [&service] { service.wake(); };

    LoopbackPort listener(true);
    const int client = connect_loopback(listener.port);
    // The connection is made and accepted here by hand, then handed to the service before its
    // thread starts.
    const int accepted = accept(listener.fd, nullptr, nullptr);
    service.adopt(accepted);
    service.start();

    PaintTrail trail;
    queue_joint_state(link, arm_with_joint_1(91), trail, false, false);
    // Waiting for the 11 bytes of the first message makes sure it was sent before the client
    // closes.
    EXPECT_EQ(read_until(client, [](const std::string& t) { return t.size() >= 11; }), "0 91 0 0 0 ");
    close(client);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int k = 92; k < 96; ++k) queue_joint_state(link, arm_with_joint_1(k), trail, false, false);
    // Messages go out one per pass, at least 10 ms apart, so four need some 40 ms and 300 ms
    // leaves a wide margin.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Stopped before the console is read, so the text is final.
    service.stop();
    // The first send after the close may still be taken by the system; the
    // ones after it fail, and each later message is tried in turn.
    const std::string lines = console.text();
    auto count = [&lines](const std::string& what) {
        std::size_t found = 0;
        for (std::size_t at = 0; (at = lines.find(what, at)) != std::string::npos; ++at) ++found;
        return found;
    };
    // Of the four sends after the close, the first may succeed, which leaves three to fail; asking
    // for two allows one more to slip through.
    EXPECT_GE(count("Sent -1 bytes\n"), 2u) << lines;
    EXPECT_EQ(count("Sent "), 5u) << "every message was tried: " << lines;
    EXPECT_EQ(lines.find("Viewer"), std::string::npos) << "no viewer lines in this mode: " << lines;
}
