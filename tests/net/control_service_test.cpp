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
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/control_service.h"
#include "server/control_executor.h"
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
    explicit ControlRig(std::optional<std::string> secret = std::nullopt, ControlSettings settings = {})
        : service_(io_, queue_, board_, console_, std::move(secret), settings), executor_(links()) {
        // As the server publishes: every state and every switch of the brush
        // reaches the board.
        panel_.board = &board_;
        panel_.publish_state = [this] {
            ++published_;
            report_arm_state(panel_);
        };
        session_.on_reached = panel_.publish_state;
        report_arm_state(panel_);
        queue_.set_outlets(
            [this] {
                std::lock_guard<std::mutex> lock(mutex_);
                woken_ = true;
                wake_.notify_all();
            },
            [this] { service_.room(); });
        EXPECT_TRUE(service_.listen("127.0.0.1", 0));
        port_ = service_.ports().at(0);
        network_ = std::thread([this] { io_.run(); });
        window_ = std::thread([this] { window_loop(); });
    }

    ~ControlRig() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
            wake_.notify_all();
        }
        window_.join();
        io_.stop();
        network_.join();
    }

    int connect() const { return connect_loopback(port_); }
    // Runs on the window thread, between two runs of the executor; returns
    // once it has run.
    void on_window(std::function<void()> task) {
        std::unique_lock<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        woken_ = true;
        wake_.notify_all();
        const std::size_t done = tasks_done_ + tasks_.size();
        wake_.wait(lock, [&] { return tasks_done_ >= done; });
    }
    bool painting() {
        bool painting = false;
        on_window([&] { painting = session_.painting; });
        return painting;
    }
    std::size_t connections() {
        std::size_t count = 0;
        boost::asio::post(io_, [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            count = service_.connections() + 1;
            wake_.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return count > 0; });
        return count - 1;
    }
    ControlExecutor& executor() { return executor_; }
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
            wake_.wait_for(lock, std::chrono::milliseconds(busy ? 4 : 100), [this] { return woken_ || ending_; });
            woken_ = false;
            while (!tasks_.empty()) {
                std::function<void()> task = std::move(tasks_.front());
                tasks_.pop_front();
                lock.unlock();
                task();
                lock.lock();
                ++tasks_done_;
                wake_.notify_all();
            }
            if (window_held_ || ending_) continue;
            lock.unlock();
            busy = executor_.run(milliseconds_now());
            lock.lock();
        }
    }

    ControlLinks links() {
        ControlLinks links{panel_,
                           queue_,
                           refresh_,
                           [this](uint64_t lease, std::string answer) { service_.answer(lease, std::move(answer)); },
                           {},
                           nullptr,
                           {},
                           {},
                           {}};
        links.watch = [this](uint64_t lease, bool on) { service_.watch(lease, on); };
        links.release = [this](uint64_t lease) { service_.release(lease); };
        return links;
    }

    boost::asio::io_context io_;
    CapturedConsole console_;
    SilentConsole arm_console_;
    CountingDisplay display_;
    HeldRefresh refresh_{display_};
    ArmSession session_{arm_console_, refresh_};
    ServerPanel panel_{session_};
    ControlQueue queue_;
    ArmBoard board_;
    ControlService service_;
    ControlExecutor executor_;
    unsigned short port_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
    bool ending_ = false;
    bool window_held_ = false;
    std::deque<std::function<void()>> tasks_;
    std::size_t tasks_done_ = 0;
    std::size_t published_ = 0;
    std::thread network_;
    std::thread window_;
};

void send_all(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        sent += static_cast<std::size_t>(n);
    }
}

// Reads until `lines` whole lines have come, the peer closes, or time is up.
std::string read_lines(int fd, std::size_t lines, int timeout_ms = 10000) {
    std::string got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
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

// The words of a state answer ("joints ... paint off"), whatever came first.
std::string words_after(const std::string& line, const std::string& first) {
    return line.rfind(first, 0) == 0 ? line.substr(first.size()) : "(not " + first + ") " + line;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(ControlService, OneDrivesWhileOthersReadAndAreRefusedTheArm) {
    ControlRig rig;
    // Reading never takes the arm: a watcher that came first leaves it free.
    const int watcher = rig.connect();
    send_all(watcher, "state\n");
    EXPECT_EQ(read_lines(watcher, 1), "ok joints 90 0 0 tip 475.00000058334143 145 paint off\n");
    EXPECT_FALSE(rig.queue().holder().held);

    // The first command that needs the arm takes it; a slow move follows.
    const int driver = rig.connect();
    send_all(driver, "tipspeed 50\nmoveto 475 245\n");
    ASSERT_EQ(read_lines(driver, 1), "ok\n");
    ASSERT_TRUE(rig.queue().holder().held);
    const std::string start = "now joints 90 0 0 tip 475.00000058334143 145 paint off\n";
    ASSERT_TRUE(eventually([&] {
        send_all(watcher, "?\n");
        return read_lines(watcher, 1) != start;
    }));

    // While it runs (two seconds), the others are answered at once.
    send_all(watcher, "state\n?\nhelp\nmoveto 400 400\nstop\npaint on\nstate\n");
    const std::vector<std::string> seen = lines_of(read_lines(watcher, 7));
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(words_after(seen[0], "ok "), words_after(seen[1], "now "));
    EXPECT_EQ(read_available(driver), "");  // the move is still under way
    EXPECT_EQ(seen[2], help_answer());
    for (int i : {3, 4, 5}) EXPECT_EQ(seen[i].rfind("error busy: controlled from 127.0.0.1:", 0), 0u) << seen[i];
    EXPECT_EQ(seen[6].rfind("ok joints ", 0), 0u) << seen[6];

    // On the driving connection `state` keeps its place behind the move,
    // `?` overtakes it.
    send_all(driver, "state\n?\n");
    const std::vector<std::string> driven = lines_of(read_lines(driver, 3, 10000));
    ASSERT_EQ(driven.size(), 3u);
    EXPECT_EQ(driven[0].rfind("now joints ", 0), 0u) << driven[0];
    EXPECT_EQ(driven[1], "ok");  // the move
    EXPECT_EQ(driven[2].rfind("ok joints ", 0), 0u);
    EXPECT_NE(words_after(driven[0], "now "), words_after(driven[2], "ok "));   // mid-move, then at its end
    EXPECT_NE(driven[2].find(" 245.0000000"), std::string::npos) << driven[2];  // where the move ended

    // One refusal line for the watcher, however often it asked.
    const std::string console = rig.console();
    EXPECT_EQ(console.find("refused: controlled from"), console.rfind("refused: controlled from")) << console;

    // Once the driver has gone, the next command that needs the arm takes it.
    close(driver);
    ASSERT_TRUE(eventually([&] { return !rig.queue().holder().held; }));
    send_all(watcher, "home\n");
    EXPECT_EQ(read_lines(watcher, 1), "ok\n");
    EXPECT_TRUE(rig.queue().holder().held);
    close(watcher);
}

TEST(ControlService, WatchersGetTheLatestStateAtTheirPaceAndNothingAfterUnwatch) {
    ControlRig rig;
    const int watcher = rig.connect();
    send_all(watcher, "watch\n");
    const std::vector<std::string> first = lines_of(read_lines(watcher, 2));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], "ok");
    EXPECT_EQ(first[1], "state joints 90 0 0 tip 475.00000058334143 145 paint off");  // the arm as it is

    // A second's turn publishes some fifty states; the watcher sees at most
    // sixty a second of them, the last being where the turn ended.
    const int driver = rig.connect();
    send_all(driver, "turn 1 90\nstate\n");
    const std::vector<std::string> answers = lines_of(read_lines(driver, 2, 10000));
    ASSERT_EQ(answers.size(), 2u);
    const std::string end = "state " + words_after(answers[1], "ok ");
    std::vector<std::string> streamed;
    ASSERT_TRUE(eventually([&] {
        for (const std::string& line : lines_of(read_available(watcher, 50))) streamed.push_back(line);
        return !streamed.empty() && streamed.back() == end;
    }));
    EXPECT_GE(streamed.size(), 5u);
    EXPECT_LE(streamed.size(), 80u);  // sixty a second over a little more than a second
    for (const std::string& line : streamed) EXPECT_EQ(line.rfind("state joints ", 0), 0u) << line;

    // The driver may watch too: its stream starts after the answer.
    send_all(driver, "watch\n");
    const std::vector<std::string> own = lines_of(read_lines(driver, 2));
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0], "ok");
    EXPECT_EQ(own[1], end);

    // After unwatch's answer, moves stream nothing more to it.
    send_all(watcher, "unwatch\n");
    std::string rest = read_lines(watcher, 1);
    while (rest.find("ok\n") == std::string::npos) rest += read_lines(watcher, 1);
    EXPECT_EQ(rest.substr(rest.size() - 3), "ok\n");
    send_all(driver, "unwatch\nturn 1 -5\n");
    EXPECT_EQ(read_lines(driver, 2, 10000), "ok\nok\n");
    EXPECT_EQ(read_available(watcher, 100), "");
    close(watcher);
    close(driver);
}

TEST(ControlService, TheBrushGoesUpWhenItsControllerLeavesAndTheNextFindsTheSpeedsItLeft) {
    ControlRig rig;
    const int first = rig.connect();
    send_all(first, "paint on\n");
    ASSERT_EQ(read_lines(first, 1), "ok\n");
    ASSERT_TRUE(rig.painting());
    close(first);
    ASSERT_TRUE(eventually([&] { return !rig.painting(); }));

    // Watchers learn it from the board.
    const int second = rig.connect();
    send_all(second, "state\n");
    EXPECT_NE(read_lines(second, 1).find(" paint off\n"), std::string::npos);
    close(second);
}

TEST(ControlService, AnIdleHolderIsLetGoOnlyOnceNothingOfItRuns) {
    ControlSettings settings;
    settings.idle = std::chrono::milliseconds(300);
    ControlRig rig(std::nullopt, settings);
    const int fd = rig.connect();
    // The wait outlasts the idle time: running, it is not idle.
    send_all(fd, "paint on\nwait 600\n");
    EXPECT_EQ(read_lines(fd, 3, 5000), "ok\nok\nerror interrupted: idle\n");
    EXPECT_TRUE(closed_by_peer(fd));
    close(fd);
    EXPECT_FALSE(rig.queue().holder().held);
    // The window lifts the brush when it next runs, which may be just after
    // the connection closes.
    EXPECT_TRUE(eventually([&] { return !rig.painting(); }));
    EXPECT_NE(rig.console().find(" let go: idle\n"), std::string::npos);

    // A watcher is never idle: it holds nothing.
    const int watcher = rig.connect();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    send_all(watcher, "state\n");
    EXPECT_EQ(read_lines(watcher, 1).rfind("ok joints", 0), 0u);
    close(watcher);
}

TEST(ControlService, ReleaseByHandAnswersWhatRanAndWaitedAndFreesTheArm) {
    ControlRig rig;
    const int fd = rig.connect();
    send_all(fd, "paint on\nwait 600000\nwait 600000\n");
    ASSERT_EQ(read_lines(fd, 1), "ok\n");
    ASSERT_TRUE(eventually([&] { return rig.queue().waiting() == 1; }));
    rig.on_window([&] { rig.executor().release_by_hand(); });
    EXPECT_EQ(read_lines(fd, 2), "error interrupted: released by hand\nerror interrupted: released by hand\n");
    EXPECT_TRUE(closed_by_peer(fd));
    close(fd);
    EXPECT_FALSE(rig.painting());

    // Nothing running: the one line, and the next takes the arm.
    const int next = rig.connect();
    send_all(next, "tipspeed 5\n");
    ASSERT_EQ(read_lines(next, 1), "ok\n");
    rig.on_window([&] { rig.executor().release_by_hand(); });
    EXPECT_EQ(read_lines(next, 1), "error interrupted: released by hand\n");
    EXPECT_TRUE(closed_by_peer(next));
    close(next);
    EXPECT_NE(rig.console().find(" released by hand\n"), std::string::npos);
}

TEST(ControlService, ConnectionsBeyondTheLimitAreTurnedAway) {
    ControlSettings settings;
    settings.most_connections = 2;
    ControlRig rig(std::nullopt, settings);
    const int a = rig.connect(), b = rig.connect();
    ASSERT_TRUE(eventually([&] { return rig.connections() == 2; }));
    const int c = rig.connect();
    EXPECT_EQ(read_lines(c, 1), "error busy: too many controllers (at most 2 at once)\n");
    EXPECT_TRUE(closed_by_peer(c));
    close(c);
    close(b);
    ASSERT_TRUE(eventually([&] { return rig.connections() == 1; }));
    const int d = rig.connect();
    send_all(d, "?\n");
    EXPECT_EQ(read_lines(d, 1).rfind("now joints 90 0 0", 0), 0u);
    close(a);
    close(d);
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
    EXPECT_EQ(console.find("secret"), std::string::npos) << console;
}

TEST(ControlService, ALineOverTheLimitIsAnsweredOnceAndTheNextOneRuns) {
    ControlRig rig;
    const int fd = rig.connect();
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

TEST(ControlService, AHandMoveDuringAFloodInterruptsExactlyWhatWaits) {
    ControlRig rig;
    const int fd = rig.connect();
    std::string script;
    for (int i = 0; i < 5000; ++i) script += "wait 0\n";
    script += "wait 600000\n";
    for (int i = 0; i < 5000; ++i) script += "wait 0\n";
    std::thread sender([&] { send_all(fd, script); });
    std::string answers = read_lines(fd, 5000, 30000);
    // The long wait runs and the mailbox is full behind it.
    ASSERT_TRUE(eventually([&] { return rig.queue().waiting() == 1000; }, 10000));
    rig.on_window([&] { rig.executor().moved_by_hand(); });
    answers += read_lines(fd, 10001 - 5000, 30000);
    sender.join();
    EXPECT_EQ(std::count(answers.begin(), answers.end(), '\n'), 10001);
    std::size_t interrupted = 0;
    for (std::size_t at = 0; (at = answers.find("error interrupted: moved by hand\n", at)) != std::string::npos; ++at)
        ++interrupted;
    EXPECT_EQ(interrupted, 1001u);  // the long wait and the thousand behind it
    close(fd);
}

TEST(ControlService, StopOvertakesWhatWaitsAndALeavingControllerIsForgotten) {
    ControlRig rig;
    const int fd = rig.connect();
    send_all(fd, "wait 600000\nwait 600000\nstop\nstate\n");
    const std::string answers = read_lines(fd, 4, 5000);
    EXPECT_EQ(answers.rfind("error interrupted: stopped\nerror interrupted: stopped\nok\nok joints", 0), 0u) << answers;

    send_all(fd, "wait 600000\nhome\n");
    ASSERT_TRUE(eventually([&] { return rig.queue().waiting() == 1; }));
    close(fd);
    EXPECT_TRUE(eventually([&] { return !rig.queue().holder().held && rig.queue().waiting() == 0; }));
    EXPECT_TRUE(eventually([&] { return rig.console().find("Controller from 127.0.0.1:") != std::string::npos; }));
}

}  // namespace
