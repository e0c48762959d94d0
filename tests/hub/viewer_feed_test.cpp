/*
 * Drives a FeedPosition along a PictureLog in both feed styles. A new-style viewer is first caught
 * up with obstacles, picture and pose in writes of bounded size, then gets the live text of later
 * states; an old-style peer gets legacy messages spaced by a pass. The position records how far a
 * viewer has come, so one stalls simply by not being asked while the log is appended to and
 * trimmed. New-style output is read back and compared with the log's picture.
 */
#include "hub/viewer_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/viewer_stream_reader.h"
#include "wire/viewer_stream.h"

void PrintTo(const CanvasPoint& dot, std::ostream* out);

namespace {

// The two texts differ on purpose: k = 3 gives "0 3 0 0 0 " as legacy and "0 3.5 0 0 1 " as exact
// text, so a feed that sends the wrong one is noticed.
HubState move(int k, std::vector<CanvasPoint> dots = {}) {
    return {"0 " + std::to_string(k) + " 0 0 0 ", "0 " + std::to_string(k) + ".5 0 0 1 ", std::move(dots)};
}

HubState clear() {
    HubState state;
    state.clear = true;
    return state;
}

// Giving each state its own y tells the rows apart: row(2, 80) is {0, 80}, {1, 80}.
std::vector<CanvasPoint> row(int count, int y = 40) {
    std::vector<CanvasPoint> dots;
    for (int i = 0; i < count; ++i) dots.push_back({i, y});
    return dots;
}

// Every write the viewer is due, as if each ended at once.
std::vector<std::string> all_writes(FeedPosition& viewer, const PictureLog& log, std::size_t limit,
                                    const std::vector<CanvasObstacle>& obstacles = {}) {
    std::vector<std::string> writes;
    while (std::optional<std::string> bytes = next_new_stream_write(viewer, log, obstacles, limit)) {
        writes.push_back(std::move(*bytes));
        // Each call should move the viewer on. If one did not, the loop would never end, so it
        // gives up and lets the expectations fail.
        if (writes.size() > 10000) break;
    }
    return writes;
}

std::string joined(const std::vector<std::string>& writes) {
    std::string text;
    for (const std::string& w : writes) text += w;
    return text;
}

constexpr std::size_t kNoBudget = 1u << 30;

}  // namespace

TEST(NewStreamFeed, ACatchUpComesInWritesOfAtMostTheLimitAndEndsWithThePose) {
    PictureLog log(kNoBudget);
    log.append(move(1, row(300)));
    log.append(move(2, row(200, 41)));
    const std::vector<CanvasObstacle> obstacles = {{1, 2, 3, 4, 1}, {5, 6, 7, 8, 2}};
    FeedPosition viewer;
    // Started after the appends, the viewer has 500 dots to catch up on, too many for three writes
    // of 1000 bytes.
    start_new_stream(viewer, kStreamVersion, log);

    const std::vector<std::string> writes = all_writes(viewer, log, 1000, obstacles);
    ASSERT_GT(writes.size(), 3u);
    for (const std::string& write : writes) EXPECT_LE(write.size(), 1000u);
    const ReadPicture read = read_new_stream(joined(writes));
    EXPECT_TRUE(read.whole) << "no write ends inside a token";
    ASSERT_EQ(read.obstacles.size(), obstacles.size());
    for (std::size_t i = 0; i < obstacles.size(); ++i) {
        EXPECT_EQ(read.obstacles[i].left, obstacles[i].left);
        EXPECT_EQ(read.obstacles[i].bottom, obstacles[i].bottom);
    }
    EXPECT_EQ(read.dots, log.picture());
    EXPECT_EQ(read.pose, move(2).exact_text);
    EXPECT_EQ(read.messages, 1) << "the picture, not the history";
    EXPECT_FALSE(viewer.catching_up);

    log.append(move(3, {{9, 9}}));
    log.append(move(4));
    const std::vector<std::string> live = all_writes(viewer, log, 1000, obstacles);
    ASSERT_EQ(live.size(), 1u) << "everything due in one write";
    // The first two states took sequences 0 and 1, so these are 2 and 3. Their live texts go out
    // unchanged, in log order.
    EXPECT_EQ(live[0], log.logged(2)->live_text + log.logged(3)->live_text);
}

// A viewer that stalled while the log moved on is caught up again from the
// picture, and a clear reaches it as the version it reads allows.
TEST(NewStreamFeed, AViewerBehindTheLogOrAClearIsCaughtUpAgain) {
    for (const int version : {kOldestStreamVersion, kClearStreamVersion}) {
        SCOPED_TRACE(version);
        PictureLog log(kNoBudget);
        log.append(move(1, row(5)));
        FeedPosition viewer;
        start_new_stream(viewer, version, log);
        // The writes are dropped; the call only brings the viewer up to date, so that it meets the
        // next clear live.
        all_writes(viewer, log, 1000);

        log.append(clear());
        log.append(move(3, row(3, 50)));
        const std::string live = joined(all_writes(viewer, log, 1000));
        EXPECT_EQ(live.find(kClearToken) != std::string::npos, version >= kClearStreamVersion);
        // The clear counts as seen even by a version that is sent no token for it.
        EXPECT_EQ(viewer.clears_seen, 1u);

        const FeedPosition stalled = viewer;
        log.append(move(4, row(2, 60)));
        log.append(clear());
        log.append(move(6, row(4, 70)));
        // Only the latest state is left, so the viewer must be served from the picture. The row at
        // y = 60 was cleared before it was ever sent and must not turn up.
        log.trim(log.next_sequence());  // the log no longer holds what it lacks
        viewer = stalled;
        const std::string again = joined(all_writes(viewer, log, 1000));
        const ReadPicture read = read_new_stream(again);
        EXPECT_EQ(read.dots, log.picture()) << "only the dots painted since the clear";
        EXPECT_EQ(read.pose, move(6).exact_text);
        EXPECT_EQ(read.clears, version >= kClearStreamVersion ? 1 : 0);

        // Stalled once more with no clear since: it lacks only the new dots.
        log.append(move(7, row(2, 80)));
        // A trim keeps the latest state, so without this append the state with the new dots would
        // stay logged and the viewer would not fall behind.
        log.append(move(8));
        log.trim(log.next_sequence());
        const ReadPicture rest = read_new_stream(joined(all_writes(viewer, log, 1000)));
        EXPECT_EQ(rest.clears, 0);
        // The four dots at y = 70 went out in the previous catch-up and are not sent again.
        EXPECT_EQ(rest.dots, row(2, 80));
        EXPECT_EQ(rest.pose, move(8).exact_text);
    }
}

TEST(OldStyleFeed, OneMessageAPassNeverAClearAndNothingBeyondTheLog) {
    const uint32_t pass = 10;
    PictureLog log(kNoBudget);
    FeedPosition peer;
    peer.next_sequence = log.next_sequence();
    EXPECT_EQ(next_old_style_message(peer, log, pass, 0).message, nullptr);

    log.append(move(1));
    log.append(clear());
    log.append(move(3));
    // No value covers two situations: a message may go now, as here, or none is waiting, as at the
    // end. The caller has to ask for the message to tell them apart.
    EXPECT_EQ(next_old_style_pass(peer, log, pass), std::nullopt) << "the first goes at once";
    const OldStyleTurn first = next_old_style_message(peer, log, pass, 100);
    ASSERT_NE(first.message, nullptr);
    EXPECT_EQ(*first.message, move(1).legacy_text);
    // Sent at 100 with a pass of 10, the next is due at 111; at 110 it is still held back.
    EXPECT_EQ(next_old_style_pass(peer, log, pass), 100 + pass + 1);
    EXPECT_EQ(next_old_style_message(peer, log, pass, 100 + pass).message, nullptr) << "a whole pass first";
    // One call steps over the clear and returns the state after it, so the clear costs the peer no
    // pass of its own.
    const OldStyleTurn second = next_old_style_message(peer, log, pass, 100 + pass + 1);
    ASSERT_NE(second.message, nullptr);
    EXPECT_EQ(*second.message, move(3).legacy_text) << "the clear has no old-style form";
    EXPECT_EQ(next_old_style_pass(peer, log, pass), std::nullopt) << "nothing waits";

    const FeedPosition behind = peer;
    log.append(move(4));
    log.append(move(5));
    log.trim(log.next_sequence());
    peer = behind;
    // The peer needs sequence 3, but the trim left only 4. By tick 1000 the pass is long over, so
    // the missing message comes from the gap and not from the timing.
    const OldStyleTurn lost = next_old_style_message(peer, log, pass, 1000);
    EXPECT_TRUE(lost.beyond_log);
    EXPECT_EQ(lost.message, nullptr);
}
