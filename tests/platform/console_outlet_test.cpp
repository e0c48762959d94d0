#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/console_outlet.h"
#include "platform/line_rate.h"

namespace {

// A sink that takes nothing until it is opened, as a pipe nobody reads.
class StuckSink final : public Console {
public:
    void write(std::string_view text) override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++attempts_;
        opened_.wait(lock, [this] { return open_; });
        text_.append(text);
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    std::string text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    int attempts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return attempts_;
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    int attempts_ = 0;
    std::string text_;
};

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
    return found;
}

}  // namespace

TEST(LineRate, AFewAtOnceThenOneAPeriodAndTheHeldCounted) {
    LineRate rate(3, 1000);
    struct Step {
        uint32_t at;
        bool written;
        std::size_t held_before;  // what take_held gives right after a written line
    };
    // Three at once, then held; one more once a period has passed; a long
    // quiet refills up to three, no more.
    const std::vector<Step> steps = {{0, true, 0},
                                     {0, true, 0},
                                     {10, true, 0},
                                     {20, false, 0},
                                     {999, false, 0},
                                     {1000, true, 2},
                                     {1500, false, 0},
                                     {2000, true, 1},
                                     {9000, true, 0},
                                     {9000, true, 0},
                                     {9000, true, 0},
                                     {9001, false, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE("at " + std::to_string(step.at));
        EXPECT_EQ(rate.admit(step.at), step.written);
        if (step.written) {
            EXPECT_EQ(rate.take_held(), step.held_before);
        }
    }
    EXPECT_EQ(rate.report_due(), std::optional<uint32_t>(10000u));
    EXPECT_EQ(rate.take_held(), 1u);
    EXPECT_EQ(rate.report_due(), std::nullopt);
}

TEST(LineRate, CountsTimeAcrossTheClocksWrap) {
    LineRate rate(1, 1000);
    const uint32_t start = UINT32_MAX - 400;
    EXPECT_TRUE(rate.admit(start));
    EXPECT_FALSE(rate.admit(start + 999));  // 598 after the wrap
    EXPECT_TRUE(rate.admit(start + 1000));
}

TEST(QueuedConsole, AStuckOutputNeverBlocksTheWriterAndTheLossIsCounted) {
    StuckSink sink;
    {
        QueuedConsole console(sink, 100);
        console.write("first line\n");
        while (sink.attempts() == 0) std::this_thread::yield();  // the thread now hangs in the sink
        // Eleven lines of 9 bytes fill the buffer; the other 89 are dropped.
        // Were any write to block, this test would hang here.
        for (int i = 0; i < 100; ++i) console.print("line %03d\n", i);
        sink.open();
        ASSERT_TRUE(console.drained_within(10000));
        console.write("after\n");
        ASSERT_TRUE(console.drained_within(10000));
    }
    std::string expected = "first line\n";
    for (int i = 0; i < 11; ++i) expected += (i < 10 ? "line 00" : "line 0") + std::to_string(i) + "\n";
    expected += "89 console lines dropped: the output was not read\nafter\n";
    EXPECT_EQ(sink.text(), expected);
}

TEST(QueuedConsole, AFloodOfLimitedLinesWritesAFewAndACountPerKind) {
    CapturedConsole sink;
    std::atomic<uint32_t> now{5000};
    {
        QueuedConsole console(sink, 1 << 20, [&now] { return now.load(); });
        for (int i = 0; i < 2000; ++i) {
            console.print_limited(LineKind::refused, "Viewer 127.0.0.1:%d refused: 16 viewers already\n", i);
            console.print_limited(LineKind::left, "Viewer 127.0.0.1:%d left\n", i);
        }
        console.write("Sent 11 bytes\n");  // other lines are never held back
        // The counts are not due yet: wait for the lines themselves.
        for (int wait = 0; wait < 10000 && count(sink.text(), "Sent 11 bytes\n") == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(count(sink.text(), " refused: "), 5u);
        EXPECT_EQ(count(sink.text(), " left\n"), 5u);
        now += 1000;  // the counts come due with the clock alone
        ASSERT_TRUE(console.drained_within(10000));
        // A later line of a kind still held is preceded by nothing more.
        console.print_limited(LineKind::refused, "Viewer 127.0.0.2:1 refused: 16 viewers already\n");
        ASSERT_TRUE(console.drained_within(10000));
    }
    const std::string text = sink.text();
    EXPECT_EQ(count(text, "... and 1995 more connections refused\n"), 1u) << text;
    EXPECT_EQ(count(text, "... and 1995 more viewers left\n"), 1u) << text;
    EXPECT_EQ(count(text, "Sent 11 bytes\n"), 1u);
    EXPECT_LT(text.find("... and 1995 more connections refused"), text.find("127.0.0.2:1 refused"));
    EXPECT_EQ(count(text, "\n"), 5u + 5u + 1u + 2u + 1u);
}

TEST(QueuedConsole, CountsStillHeldAreWrittenWhenTheConsoleEnds) {
    CapturedConsole sink;
    {
        QueuedConsole console(sink, 1 << 20, [] { return 0u; });
        for (int i = 0; i < 8; ++i) console.print_limited(LineKind::closed, "Viewer %d closed: too slow\n", i);
    }
    EXPECT_EQ(count(sink.text(), " closed: too slow\n"), 5u);
    EXPECT_EQ(count(sink.text(), "... and 3 more connections closed\n"), 1u) << sink.text();
}
