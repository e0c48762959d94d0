// The hand-offs between the network thread and the window thread, on a fake
// clock and a scheduler that records what the toolkit is asked to do: one
// wake-up on its way at most, the newest value shown, the next control run
// planned after each run, the notice line cleared on time.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/window_handoffs.h"

namespace {

struct RecordingScheduler final : WindowScheduler {
    void wake(Wake which) override { wakes.push_back(which); }
    void schedule_control(NextControlRun next) override { control.push_back(next); }
    void schedule_notice_clear(std::optional<uint32_t> ms, bool from_timer) override {
        notice_clears.push_back({ms, from_timer});
    }

    struct Clear {
        std::optional<uint32_t> ms;
        bool from_timer;
        bool operator==(const Clear& other) const { return ms == other.ms && from_timer == other.from_timer; }
    };
    std::vector<Wake> wakes;
    std::vector<NextControlRun> control;
    std::vector<Clear> notice_clears;
};

struct HandoffsFixture : ::testing::Test {
    HandoffsFixture() {
        handoffs.lines.controller = [this](const std::string& holder) { controllers.push_back(holder); };
        handoffs.lines.notice = [this](const std::string& text) { notices.push_back(text); };
        handoffs.lines.viewers = [this](const ViewerCounts& counts) { viewers.push_back(counts); };
        handoffs.run_commands = [this](uint32_t when) {
            runs.push_back(when);
            return next_run;
        };
    }

    RecordingScheduler scheduler;
    uint32_t now = 1000;
    WindowHandoffs handoffs{scheduler, [this] { return now; }};
    ControlRun next_run;  // what the next run of the commands leaves
    std::vector<uint32_t> runs;
    std::vector<std::string> controllers, notices;
    std::vector<ViewerCounts> viewers;
};

using Wake = WindowScheduler::Wake;

TEST_F(HandoffsFixture, CommandsWakeTheWindowOnceUntilItRuns) {
    handoffs.commands_arrived();
    handoffs.commands_arrived();
    handoffs.commands_arrived();
    EXPECT_EQ(scheduler.wakes, std::vector<Wake>{Wake::control});

    next_run.holder = "127.0.0.1:40000";
    handoffs.woken(Wake::control);
    EXPECT_EQ(runs, std::vector<uint32_t>{1000});
    EXPECT_EQ(controllers, std::vector<std::string>{"127.0.0.1:40000"});

    // Once woken, the next command wakes it again.
    handoffs.commands_arrived();
    EXPECT_EQ(scheduler.wakes, (std::vector<Wake>{Wake::control, Wake::control}));
}

TEST_F(HandoffsFixture, EachRunPlansTheNext) {
    const struct {
        bool busy, behind;
        NextControlRun next;
    } cases[] = {
        {false, false, NextControlRun::none},
        {true, false, NextControlRun::next_frame},
        {true, true, NextControlRun::when_idle},
        {false, true, NextControlRun::none},  // nothing in progress: nothing is due
    };
    for (const auto& c : cases) {
        next_run = ControlRun{c.busy, c.behind, ""};
        scheduler.control.clear();
        handoffs.run_control();
        EXPECT_EQ(scheduler.control, std::vector<NextControlRun>{c.next}) << c.busy << c.behind;
    }
    // Every run shows who holds the arm, also when nobody does.
    EXPECT_EQ(controllers, std::vector<std::string>(4, ""));
    EXPECT_TRUE(scheduler.wakes.empty());
}

TEST_F(HandoffsFixture, TheNoticeIsClearedOnceItsTimeIsUp) {
    handoffs.notify("Blocked by obstacle 4");
    EXPECT_EQ(notices, std::vector<std::string>{"Blocked by obstacle 4"});
    ASSERT_EQ(scheduler.notice_clears.size(), 1u);
    EXPECT_EQ(scheduler.notice_clears[0], (RecordingScheduler::Clear{kNoticeShownMs, false}));

    // A timer that fires early (or a second notice's old timer) keeps the
    // line and waits for the rest of its time.
    now = 4000;
    handoffs.notice_clear_due();
    EXPECT_EQ(notices.back(), "Blocked by obstacle 4");
    EXPECT_EQ(scheduler.notice_clears.back(), (RecordingScheduler::Clear{2000u, true}));

    now = 6000;
    handoffs.notice_clear_due();
    EXPECT_EQ(notices.back(), "");
    EXPECT_EQ(scheduler.notice_clears.back(), (RecordingScheduler::Clear{std::nullopt, true}));
}

TEST_F(HandoffsFixture, TheWindowShowsTheNewestOfWhatTheNetworkHandedOver) {
    handoffs.network_notice("Controller from 10.0.0.2:5000 denied: wrong token");
    handoffs.network_notice("Controller from 10.0.0.3:5000 refused: too many controllers");
    handoffs.counts_changed(ViewerCounts{1, 0});
    handoffs.counts_changed(ViewerCounts{2, 1});
    EXPECT_EQ(scheduler.wakes, (std::vector<Wake>{Wake::notice, Wake::counts}));

    handoffs.woken(Wake::notice);
    handoffs.woken(Wake::counts);
    EXPECT_EQ(notices, std::vector<std::string>{"Controller from 10.0.0.3:5000 refused: too many controllers"});
    EXPECT_EQ(scheduler.notice_clears.size(), 1u);  // shown for its time, as the window's own
    ASSERT_EQ(viewers.size(), 1u);
    EXPECT_EQ(viewers[0].desktop, 2u);
    EXPECT_EQ(viewers[0].browser, 1u);

    // A wake-up that finds nothing new shows nothing; an empty notice is
    // not shown.
    handoffs.woken(Wake::notice);
    handoffs.woken(Wake::counts);
    handoffs.network_notice("");
    handoffs.woken(Wake::notice);
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(viewers.size(), 1u);
}

// A writer thread offers value after value, posting a wake-up when asked to;
// the reader takes on each wake-up and must end up with the last value, never
// an older one after a newer. An offer lost between a take and the wake-up it
// should have posted would show at the end of a burst, so there are many
// short bursts; under ThreadSanitizer the case also checks the locking.
int last_value_read(int offers) {
    LatestValue<int> value;
    std::mutex mutex;
    std::condition_variable posted;
    int wakes = 0;
    bool done = false;
    std::thread writer([&] {
        for (int i = 1; i <= offers; ++i)
            if (value.offer(i)) {
                const std::lock_guard<std::mutex> lock(mutex);
                ++wakes;
                posted.notify_one();
            }
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        posted.notify_one();
    });
    int last = 0;
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        posted.wait(lock, [&] { return wakes > 0 || done; });
        if (wakes == 0) break;
        --wakes;
        lock.unlock();
        if (const std::optional<int> newest = value.take()) {
            EXPECT_GT(*newest, last);  // never an older value after a newer one
            last = *newest;
        }
    }
    writer.join();
    return last;
}

TEST(LatestValue, TheLastOfferAlwaysReachesTheReader) {
    for (int burst = 0; burst < 200; ++burst) ASSERT_EQ(last_value_read(100), 100) << "burst " << burst;
}

}  // namespace
