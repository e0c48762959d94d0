/*
 * Replays short recorded sessions through replay_session without a network or real waiting.
 * FakeLink supplies both callbacks: wait() moves a pretend clock forward and send() notes the text
 * with the time on that clock, so the tests can compare exact send times. Other tests cover the
 * parsing of speeds, the limits of the time arithmetic, and the dot and clear lines that are sent
 * only when the client can take them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "replay/replay_session.h"

namespace {

using std::chrono::milliseconds;

// Records when each message would leave and what was sent, without a clock.
struct FakeLink {
    // Shared by both callbacks, which capture this: the link must outlive the replay and must not
    // be copied or moved between making them and using them.
    ReplayClock::duration now{0};
    std::vector<std::pair<milliseconds, std::string>> sent;
    int fail_from = -1;  // the send with this index (and later ones) fails

    SendMessage send() {
        return [this](const char* bytes, int count) {
            // A failed send is not recorded, so sent.size() stays at fail_from and the later sends
            // fail too.
            if (fail_from >= 0 && static_cast<int>(sent.size()) >= fail_from) return -1;
            sent.emplace_back(std::chrono::duration_cast<milliseconds>(now), std::string(bytes, count));
            return count;
        };
    }
    WaitUntil wait() {
        return [this](ReplayClock::duration until) {
            // Equal times are allowed, as when a message is already due.
            EXPECT_GE(until, now) << "time runs forward only";
            now = until;
        };
    }
};

// The time in milliseconds, then the text. The fourth time, 900, lies before the third on purpose.
const std::vector<RecordedLine> kSession{
    {0, "0 90 0 0 0 "}, {400, "0 91 0 0 0 "}, {1000, "0 92 0 0 1 "}, {900, "0 93 0 0 1 "}, {3000, "0 94 0 0 0 "}};

}  // namespace

TEST(ReplaySession, SendsEveryMessageAtItsRecordedTimeScaledBySpeed) {
    const struct {
        double speed;
        std::vector<long> expected_ms;
    } cases[] = {
        {1.0, {0, 400, 1000, 1000, 3000}},  // the fourth was recorded earlier: it leaves at once
        {2.0, {0, 200, 500, 500, 1500}},
        {0.5, {0, 800, 2000, 2000, 6000}},
    };
    for (const auto& c : cases) {
        FakeLink link;
        CapturedConsole console;
        const ReplayOutcome outcome =
            replay_session(kSession, false, false, c.speed, link.send(), link.wait(), console);
        EXPECT_TRUE(outcome.complete);
        EXPECT_EQ(outcome.sent, kSession.size());
        ASSERT_EQ(link.sent.size(), kSession.size());
        for (std::size_t i = 0; i < kSession.size(); ++i) {
            EXPECT_EQ(link.sent[i].first.count(), c.expected_ms[i]) << "speed " << c.speed << " message " << i;
            EXPECT_EQ(link.sent[i].second, kSession[i].text);
        }
        EXPECT_EQ(console.text(), "Sent 11 bytes\nSent 11 bytes\nSent 11 bytes\nSent 11 bytes\nSent 11 bytes\n");
    }
}

TEST(ReplaySession, AFailedSendEndsTheReplay) {
    FakeLink link;
    // Indexes count from 0: two sends succeed and the third returns -1. That result is still
    // printed, but not counted in outcome.sent.
    link.fail_from = 2;
    CapturedConsole console;
    const ReplayOutcome outcome = replay_session(kSession, false, false, 1.0, link.send(), link.wait(), console);
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(outcome.sent, 2u);
    EXPECT_EQ(console.text(), "Sent 11 bytes\nSent 11 bytes\nSent -1 bytes\n");
}

TEST(ReplaySession, SpeedMustBeAFiniteNumberAboveZero) {
    EXPECT_EQ(parse_speed("2"), 2.0);
    EXPECT_EQ(parse_speed("0.25"), 0.25);
    EXPECT_EQ(parse_speed("1e3"), 1000.0);
    // "1e999" is too large for a double, so it is refused along with the written infinities.
    for (const char* bad : {"", "0", "-1", "fast", "2x", "nan", "inf", "1e999"})
        EXPECT_FALSE(parse_speed(bad).has_value()) << bad;
}

TEST(ReplaySession, HugeTimesAndTinySpeedsStayOnTheClock) {
    EXPECT_EQ(replay_offset(1500, 1.0), std::chrono::milliseconds(1500));
    // The plain quotient is far beyond what the clock's duration can hold. The result must still
    // be a very late time, not one that wrapped round to an early or negative one.
    const ReplayClock::duration far = replay_offset(UINT64_MAX, 1e-300);
    EXPECT_GT(far, std::chrono::hours(24 * 365 * 30));
    // 2^30 ms is about 12 days, so an ordinary long session still sorts before the extreme one.
    EXPECT_LT(replay_offset(uint64_t(1) << 30, 1.0), far);
}

TEST(ReplaySession, DotLinesGoOnlyToAClientThatSaidHello) {
    // The third value is the number of dots in the line, which outcome.dots adds up: 2 + 1 = 3.
    // Lines without it are the state messages counted in outcome.sent.
    const std::vector<RecordedLine> session{
        {0, "@470,140 @480,140 ", 2}, {10, "0 91 0 0 1 "}, {20, "@5,5 ", 1}, {30, "0 92 0 0 0 "}};
    for (bool with_dots : {true, false}) {
        FakeLink link;
        CapturedConsole console;
        const ReplayOutcome outcome = replay_session(session, with_dots, false, 1.0, link.send(), link.wait(), console);
        EXPECT_TRUE(outcome.complete);
        EXPECT_EQ(outcome.sent, 2u);
        EXPECT_EQ(outcome.dots, with_dots ? 3u : 0u);
        std::vector<std::string> sent;
        for (const auto& s : link.sent) sent.push_back(s.second);
        if (with_dots) {
            EXPECT_EQ(sent, (std::vector<std::string>{"@470,140 @480,140 ", "0 91 0 0 1 ", "@5,5 ", "0 92 0 0 0 "}));
            // The dot line keeps its own recorded time rather than leaving with a neighbouring
            // message.
            EXPECT_EQ(link.sent[2].first.count(), 20);
        } else {
            EXPECT_EQ(sent, (std::vector<std::string>{"0 91 0 0 1 ", "0 92 0 0 0 "}));
        }
    }
}

TEST(ReplaySession, ClearLinesGoOnlyToAClientThatReadsThem) {
    // The fourth value marks a clear line. It counts neither as a message nor as a dot, so those
    // two totals are the same with and without clears.
    const std::vector<RecordedLine> session{
        {0, "0 91 0 0 1 "}, {5, "@470,140 ", 1}, {10, "#clear ", 0, true}, {20, "0 92 0 0 1 "}, {25, "@480,140 ", 1}};
    for (bool with_clears : {true, false}) {
        FakeLink link;
        CapturedConsole console;
        const ReplayOutcome outcome =
            replay_session(session, true, with_clears, 1.0, link.send(), link.wait(), console);
        EXPECT_TRUE(outcome.complete);
        EXPECT_EQ(outcome.sent, 2u);
        EXPECT_EQ(outcome.dots, 2u);
        EXPECT_EQ(outcome.clears, with_clears ? 1u : 0u);
        std::string sent;
        for (const auto& s : link.sent) sent += s.second;
        // Joined into one string, this also checks the order: the clear must come after the dot
        // before it and ahead of the later one.
        EXPECT_EQ(sent,
                  with_clears ? "0 91 0 0 1 @470,140 #clear 0 92 0 0 1 @480,140 "
                              : "0 91 0 0 1 @470,140 0 92 0 0 1 @480,140 ");
        if (with_clears) {
            EXPECT_EQ(link.sent[2].first.count(), 10) << "at its recorded time";
        }
    }
}
