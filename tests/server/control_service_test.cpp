// The control port over real loopback TCP, with the network thread and a
// window thread that runs the real executor: answers in the order sent, one
// controller at a time, the secret, long lines, a controller that sends far
// more than may wait, and one that leaves.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "server/control_executor.h"
#include "server/control_service.h"
#include "tests/support/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

uint32_t milliseconds_now() {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// The server's two threads around a control port on 127.0.0.1: the network
// thread with the service, and a window thread that runs the executor when
// woken and every few milliseconds while a command is in progress.
class ControlRig {
public:
    explicit ControlRig(std::optional<std::string> secret = std::nullopt)
        : service_(io_, queue_, console_, std::move(secret)),
          executor_(
              ControlLinks{panel_,
                           queue_,
                           refresh_,
                           [this](uint64_t lease, std::string answer) { service_.answer(lease, std::move(answer)); },
                           {},
                           nullptr,
                           {},
                           {},
                           {}}) {
        // The outlets go in before the port listens and before either thread starts, so no command
        // can arrive with nobody to wake.
        queue_.set_outlets(
            [this] {
                // Setting the flag under the mutex keeps a wake from falling between the window's
                // test of it and its sleep, where it would go unnoticed until the timeout.
                std::lock_guard<std::mutex> lock(mutex_);
                woken_ = true;
                wake_.notify_all();
            },
            [this] { service_.room(); });
        // Port 0 lets the system pick a free port. The check is an EXPECT because a fatal ASSERT
        // cannot be used in a constructor.
        EXPECT_TRUE(service_.listen("127.0.0.1", 0));
        port_ = service_.ports().at(0);
        // io_context::run returns when it has no work left, so listening has to come first.
        network_ = std::thread([this] { io_.run(); });
        window_ = std::thread([this] { window_loop(); });
    }

    ~ControlRig() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
            wake_.notify_all();
        }
        // The window ends first, while the network thread still runs, because a last executor pass
        // may hand an answer to the service. Both joins are needed: destroying a joinable
        // std::thread ends the program.
        window_.join();
        io_.stop();
        network_.join();
    }

    int connect() const { return connect_loopback(port_); }
    std::string console() const { return console_.text(); }
    ControlQueue& queue() { return queue_; }
    // While held, the window takes nothing from the mailbox.
    void hold_window(bool held) {
        std::lock_guard<std::mutex> lock(mutex_);
        window_held_ = held;
        woken_ = true;
        wake_.notify_all();
    }

private:
    void window_loop() {
        bool busy = false;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!ending_) {
            // A timeout falls through to the executor just as a wake does, so a command in
            // progress advances about every 4 ms without anybody signalling.
            wake_.wait_for(lock, std::chrono::milliseconds(busy ? 4 : 100), [this] { return woken_ || ending_; });
            woken_ = false;
            if (window_held_ || ending_) continue;
            // The mutex is let go for the pass, so the wake outlet, hold_window and the
            // destructor, which take it too, need not wait for the executor.
            lock.unlock();
            busy = executor_.run(milliseconds_now());
            lock.lock();
        }
    }

    // Members are built in this order, and later ones are constructed from earlier ones: refresh_
    // from display_, service_ from io_, queue_ and console_.
    boost::asio::io_context io_;
    CapturedConsole console_;
    SilentConsole arm_console_;
    CountingDisplay display_;
    HeldRefresh refresh_{display_};
    ArmSession session_{arm_console_, refresh_};
    ServerPanel panel_{session_};
    ControlQueue queue_;
    ControlService service_;
    ControlExecutor executor_;
    unsigned short port_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
    bool ending_ = false;
    bool window_held_ = false;
    std::thread network_;
    std::thread window_;
};

void send_all(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        // send may take only part of the text, so the loop goes on from the offset reached.
        // MSG_NOSIGNAL makes a closed peer a failed send instead of a SIGPIPE.
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        sent += static_cast<std::size_t>(n);
    }
}

// Reads until `lines` whole lines have come, the peer closes, or time is up.
std::string read_lines(int fd, std::size_t lines, int timeout_ms = 10000) {
    std::string got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // The result may hold more than the lines asked for, or a partial last line, and those bytes
    // will not come again in a later call.
    while (static_cast<std::size_t>(std::count(got.begin(), got.end(), '\n')) < lines && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buffer[65536];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// Data still on its way is read and dropped until recv gives 0 for an orderly close or a negative
// value for an error such as a reset; both count as closed.
bool closed_by_peer(int fd, int timeout_ms = 5000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buffer[256];
        if (recv(fd, buffer, sizeof buffer, 0) <= 0) return true;
    }
    return false;
}

bool eventually(const std::function<bool()>& condition, int timeout_ms = 5000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

TEST(ControlService, PipelinedLinesAreAnsweredInTheOrderSent) {
    ControlRig rig;
    const int fd = rig.connect();
    // Eight lines get five answers: the empty line, the comment and the blank one get none.
    // Turning joint 1 from 90 to 95 degrees swings the straight arm of 325 pixels, so the tip's x
    // becomes about 475 - 325 * sin(5 degrees) = 446.67.
    send_all(fd, "state\r\nbogus\n\n# a comment\n  \njointspeed 100000\nturn 1 5\nstate\n");
    EXPECT_EQ(read_lines(fd, 5),
              "ok joints 90 0 0 tip 475.00000058334143 145 paint off\n"
              "error unknown: \"bogus\"\n"
              "ok\n"
              "ok\n"
              "ok joints 95 0 0 tip 446.67438422041715 146.23672306651662 paint off\n");
    close(fd);
    EXPECT_TRUE(eventually([&] { return rig.console().find(" left\n") != std::string::npos; }));
}

TEST(ControlService, ASecondControllerIsToldWhoHoldsTheArm) {
    ControlRig rig;
    const int first = rig.connect();
    send_all(first, "state\n");
    ASSERT_EQ(read_lines(first, 1).rfind("ok joints", 0), 0u);
    const int second = rig.connect();
    const std::string answer = read_lines(second, 1);
    EXPECT_EQ(answer.rfind("error busy: controlled from 127.0.0.1:", 0), 0u) << answer;
    EXPECT_TRUE(closed_by_peer(second));
    close(second);

    // Once the first has gone, the next may take the arm.
    close(first);
    // The close is noticed on the network thread, so a third connecting at once could still find
    // the arm held.
    ASSERT_TRUE(eventually([&] { return !rig.queue().holder().held; }));
    const int third = rig.connect();
    send_all(third, "help\n");
    EXPECT_EQ(read_lines(third, 1),
              "ok state turn joints moveto path goto paint clear tipspeed jointspeed home wait help stop\n");
    close(third);
}

TEST(ControlService, WithASecretOnlyTheRightTokenTakesTheArm) {
    const std::string secret = "a secret of twenty-six ch";
    ControlRig rig(secret);

    const int missing = rig.connect();
    send_all(missing, "state\n");
    EXPECT_EQ(read_lines(missing, 1), "error denied: token required\n");
    EXPECT_TRUE(closed_by_peer(missing));
    close(missing);

    const int wrong = rig.connect();
    const auto asked = Clock::now();
    // Only the case of the last letter differs, so a comparison that ignores case or stops early
    // would let this through.
    send_all(wrong, "token a secret of twenty-six cH\nstate\n");
    EXPECT_EQ(read_lines(wrong, 1), "error denied\n");
    EXPECT_GE(Clock::now() - asked, std::chrono::milliseconds(900));  // guessing is slow
    EXPECT_TRUE(closed_by_peer(wrong));
    close(wrong);
    EXPECT_FALSE(rig.queue().holder().held);

    const int right = rig.connect();
    send_all(right, "# comments may come first\ntoken " + secret + "\r\nstate\n");
    const std::string answers = read_lines(right, 2);
    EXPECT_EQ(answers.rfind("ok\nok joints 90 0 0", 0), 0u) << answers;
    close(right);

    const std::string console = rig.console();
    EXPECT_NE(console.find("denied: token required"), std::string::npos) << console;
    EXPECT_NE(console.find("denied: wrong token"), std::string::npos) << console;
    // The word is part of both the right token and the wrong one, so its absence shows that
    // neither was printed.
    EXPECT_EQ(console.find("secret"), std::string::npos) << console;
}

TEST(ControlService, ALineOverTheLimitIsAnsweredOnceAndTheNextOneRuns) {
    ControlRig rig;
    const int fd = rig.connect();
    // More than twice the limit and no line end yet: the overflow must give one error, not one per
    // 262144 bytes, and the rest is skipped up to the newline sent next.
    send_all(fd, std::string(600000, 'x'));
    send_all(fd, "\nstate\n");
    const std::string answers = read_lines(fd, 2);
    EXPECT_EQ(answers.rfind("error toolong: a line holds at most 262144 bytes\nok joints", 0), 0u) << answers;
    close(fd);
}

TEST(ControlService, AFloodOfCommandsWaitsAtMostAThousandAtATimeAndAllAreAnswered) {
    ControlRig rig;
    rig.hold_window(true);
    const int fd = rig.connect();
    constexpr int kCommands = 5000;
    std::string script;
    for (int i = 0; i < kCommands; ++i) script += "jointspeed " + std::to_string(i + 1) + "\n";
    // Sent from a thread of its own, since send can block once the service stops reading and the
    // socket buffers fill, and the test thread has to release the window.
    std::thread sender([&] { send_all(fd, script); });

    // The window takes nothing: the mailbox fills to its bound and no further.
    ASSERT_TRUE(eventually([&] { return rig.queue().waiting() == 1000; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(rig.queue().waiting(), 1000u);

    rig.hold_window(false);
    const std::string answers = read_lines(fd, kCommands, 30000);
    sender.join();
    EXPECT_EQ(std::count(answers.begin(), answers.end(), '\n'), kCommands);
    EXPECT_EQ(answers.find("error"), std::string::npos);
    close(fd);
}

TEST(ControlService, StopOvertakesWhatWaitsAndALeavingControllerIsForgotten) {
    ControlRig rig;
    const int fd = rig.connect();
    // The waits are cut off and answered in their order, then stop gets its own ok, and the state
    // sent after it still runs.
    send_all(fd, "wait 600000\nwait 600000\nstop\nstate\n");
    const std::string answers = read_lines(fd, 4, 5000);
    EXPECT_EQ(answers.rfind("error interrupted: stopped\nerror interrupted: stopped\nok\nok joints", 0), 0u) << answers;

    send_all(fd, "wait 600000\nhome\n");
    // The wait is in progress and home is left in the mailbox, so the leaving has both a running
    // and a waiting command to drop.
    ASSERT_TRUE(eventually([&] { return rig.queue().waiting() == 1; }));
    close(fd);
    EXPECT_TRUE(eventually([&] { return !rig.queue().holder().held && rig.queue().waiting() == 0; }));
    EXPECT_TRUE(eventually([&] { return rig.console().find("Controller from 127.0.0.1:") != std::string::npos; }));
}

}  // namespace
