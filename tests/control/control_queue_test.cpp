// The mailbox between the network thread and the window: order, stop marks,
// leases, the bound on waiting commands, and both threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "control/control_queue.h"

namespace {

ParsedLine line(const char* text) { return parse_control_line(text); }

TEST(ControlQueue, AStopMarksOnlyWhatWasReadBeforeIt) {
    ControlQueue queue;
    const uint64_t lease = queue.begin("127.0.0.1:5000");
    queue.add(lease, line("moveto 1 2"));
    queue.add(lease, line("state"));
    queue.stop(lease);
    queue.add(lease, line("home"));
    queue.stop(lease);

    ASSERT_EQ(queue.first_stop(lease), 2u);
    EXPECT_EQ(queue.take(lease, 2)->line.command.verb, ControlVerb::moveto);
    EXPECT_EQ(queue.take(lease, 2)->line.command.verb, ControlVerb::state);
    EXPECT_FALSE(queue.take(lease, 2));  // home came after the stop
    queue.drop_first_stop(lease);
    EXPECT_EQ(queue.first_stop(lease), 3u);
    EXPECT_EQ(queue.take(lease)->line.command.verb, ControlVerb::home);
}

// The network thread reads more the moment there is room; an interruption
// must take only what waited when it came, not what that room let in.
TEST(ControlQueue, TakingAllTakesWhatWaitsNotWhatTheRoomLetsIn) {
    ControlQueue queue(3);
    const uint64_t lease = queue.begin("127.0.0.1:5000");
    int refills = 0;
    queue.set_outlets({}, [&] {
        ++refills;
        while (!queue.full()) queue.add(lease, line("wait 0"));
    });
    for (int i = 0; i < 3; ++i) queue.add(lease, line("wait 1"));
    ASSERT_TRUE(queue.full());
    EXPECT_EQ(queue.take_all(lease).size(), 3u);
    EXPECT_EQ(refills, 1);           // room once, after all were taken
    EXPECT_EQ(queue.waiting(), 3u);  // what the room let in waits
    EXPECT_EQ(queue.take(lease)->line.command.values, std::vector<double>{0});

    // Up to a stop's mark only.
    queue.set_outlets({}, {});
    queue.take_all(lease);
    queue.add(lease, line("state"));
    queue.add(lease, line("state"));
    queue.stop(lease);
    queue.add(lease, line("home"));
    const std::vector<ControlRequest> before = queue.take_all(lease, queue.first_stop(lease));
    EXPECT_EQ(before.size(), 2u);
    EXPECT_EQ(queue.take(lease)->line.command.verb, ControlVerb::home);
}

TEST(ControlQueue, ALeaseIsSettledOnlyWithNothingRunningOrWaiting) {
    ControlQueue queue;
    const uint64_t lease = queue.begin("127.0.0.1:5000");
    const auto began = queue.settled_since(lease);
    ASSERT_TRUE(began);
    queue.add(lease, line("wait 100"));
    EXPECT_FALSE(queue.settled_since(lease));
    ASSERT_TRUE(queue.take(lease));
    queue.note_running(lease, true);
    EXPECT_FALSE(queue.settled_since(lease));
    queue.note_running(lease, false);
    ASSERT_TRUE(queue.settled_since(lease));
    EXPECT_GE(*queue.settled_since(lease), *began);
    EXPECT_FALSE(queue.settled_since(lease + 1));

    // Ending it hands back what waited and the stops among it.
    queue.add(lease, line("state"));
    queue.stop(lease);
    queue.add(lease, line("home"));
    const ControlQueue::Left left = queue.end_and_take(lease);
    EXPECT_EQ(left.requests.size(), 2u);
    EXPECT_EQ(left.stops, std::vector<uint64_t>{2});
    EXPECT_FALSE(queue.holder().held);
    EXPECT_FALSE(queue.settled_since(lease));
}

TEST(ControlQueue, ALeaseEndsWithItsControllerAndANewOneStartsClean) {
    ControlQueue queue;
    int wakes = 0;
    queue.set_outlets([&] { ++wakes; }, [] {});
    const uint64_t first = queue.begin("127.0.0.1:5000");
    queue.add(first, line("state"));
    EXPECT_EQ(queue.holder().address, "127.0.0.1:5000");
    EXPECT_TRUE(queue.holder().held);

    queue.end(first);
    EXPECT_FALSE(queue.holder().held);
    EXPECT_FALSE(queue.take(first));
    queue.add(first, line("state"));  // from a connection that has gone
    EXPECT_EQ(queue.waiting(), 0u);

    const uint64_t second = queue.begin("[::1]:6000");
    EXPECT_NE(second, first);
    queue.add(first, line("home"));
    EXPECT_FALSE(queue.take(second));
    EXPECT_EQ(wakes, 4);  // begin, add, end, begin: each wakes the window
}

TEST(ControlQueue, AFullQueueSaysSoAndTellsWhenThereIsRoom) {
    ControlQueue queue(3);
    int rooms = 0;
    queue.set_outlets([] {}, [&] { ++rooms; });
    const uint64_t lease = queue.begin("a");
    for (int i = 0; i < 3; ++i) queue.add(lease, line("state"));
    EXPECT_TRUE(queue.full());
    queue.take(lease);
    EXPECT_FALSE(queue.full());
    queue.take(lease);
    EXPECT_EQ(rooms, 1);  // only the take that made room
}

TEST(ControlQueue, PathPointsCountTowardsTheBound) {
    ControlQueue queue(1000, 5);
    const uint64_t lease = queue.begin("a");
    queue.add(lease, line("path 1,1 2,2 3,3"));
    EXPECT_FALSE(queue.full());
    queue.add(lease, line("path 1,1 2,2 3,3"));  // one command may go past the bound
    EXPECT_TRUE(queue.full());
    queue.take(lease);
    EXPECT_FALSE(queue.full());
}

TEST(ControlQueue, TwoThreadsKeepEveryCommandInOrderWithinTheBound) {
    constexpr uint64_t kCommands = 20000;
    ControlQueue queue(1000);
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<std::size_t> most_waiting{0};
    queue.set_outlets([&] { changed.notify_all(); }, [&] { changed.notify_all(); });
    const uint64_t lease = queue.begin("a");

    std::thread network([&] {
        for (uint64_t i = 0; i < kCommands; ++i) {
            // The outlets notify without the lock, so a wake-up can come
            // between the look at the queue and the wait: look again often.
            std::unique_lock<std::mutex> lock(mutex);
            while (queue.full()) changed.wait_for(lock, std::chrono::milliseconds(1));
            lock.unlock();
            queue.add(lease, line("state"));
            if (i % 1000 == 999) queue.stop(lease);
            std::size_t now = queue.waiting();
            if (now > most_waiting) most_waiting = now;
        }
    });

    uint64_t expected = 1;
    uint64_t stops = 0;
    while (expected <= kCommands) {
        if (std::optional<uint64_t> mark = queue.first_stop(lease)) {
            // Everything before the mark has been taken or is taken now.
            while (std::optional<ControlRequest> request = queue.take(lease, *mark)) {
                ASSERT_EQ(request->sequence, expected);
                ++expected;
            }
            ASSERT_EQ(*mark, expected - 1);
            queue.drop_first_stop(lease);
            ++stops;
            continue;
        }
        if (std::optional<ControlRequest> request = queue.take(lease)) {
            ASSERT_EQ(request->sequence, expected);
            ++expected;
            continue;
        }
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::milliseconds(1));
    }
    network.join();
    while (queue.first_stop(lease)) {
        queue.drop_first_stop(lease);
        ++stops;
    }
    EXPECT_EQ(stops, kCommands / 1000);
    EXPECT_LE(most_waiting.load(), 1000u);
}

}  // namespace
