/*
 * Runs the feed that sends a picture through an MQTT broker against a clock moved by hand and
 * invented backlogs, with no network. Publish calls change the picture and number the change; take
 * then hands over the messages due at that moment, and decode flattens them into items compared in
 * order. What take returns depends on the session, the time since the last live message and
 * snapshot, and how much the broker still holds. Tests of later traffic therefore connect and take
 * once first, to get the opening snapshot out of the way.
 */
#include "mqtt/broker_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mqtt/feed_payload.h"
#include "tests/mqtt/feed_model.h"

namespace {

const std::string kRun = "00000000000000aa";
const std::string kPose1 = "0 91 0 0 1 ";
const std::string kPose2 = "0 92.5 -3 0 1 ";

// One item as a subscriber would read it. A status message is not parsed for a header, so it is
// stored with sequence 0 and its whole payload as tokens.
struct Sent {
    std::string topic;
    uint64_t sequence;
    std::string tokens;
    bool retain;
};

// Flattens messages into items in sending order, so a live message of three lines gives three
// entries. A line that does not parse fails the test and is left out, which shifts the later
// indexes.
std::vector<Sent> decode(const std::vector<FeedMessage>& messages) {
    std::vector<Sent> sent;
    for (const FeedMessage& message : messages) {
        if (message.topic == "tintlimb/hall/status") {
            sent.push_back({"status", 0, message.payload, message.retain});
            continue;
        }
        const std::string topic = message.topic.substr(message.topic.rfind('/') + 1);
        // A live message may hold several items, one a line.
        std::size_t start = 0;
        do {
            const std::size_t end = topic == "live" ? message.payload.find('\n', start) : std::string::npos;
            const std::string line = message.payload.substr(start, end == std::string::npos ? end : end - start);
            // Moved on before parsing, because the continue below jumps to the loop condition and
            // would otherwise read the same line for ever.
            start = end == std::string::npos ? end : end + 1;
            const std::optional<FeedPayload> payload = parse_feed_payload(line);
            EXPECT_TRUE(payload) << line;
            if (!payload) continue;
            EXPECT_EQ(payload->header.run, kRun);
            sent.push_back({topic, payload->header.sequence, std::string(payload->tokens), message.retain});
        } while (start != std::string::npos);
    }
    return sent;
}

struct FeedFixture : ::testing::Test {
    // Snapshot interval, live interval and budget, in that order. Declared before feed, whose
    // initializer reads it.
    FeedSettings settings{1000, 10, 4096};
    BrokerFeed feed{"hall", kRun, {}, settings};
    uint32_t now = 5000;

    std::vector<Sent> take(std::size_t backlog = 0) { return decode(feed.take(now, backlog)); }
};

TEST_F(FeedFixture, ASessionStartsWithStatusSnapshotAndMarkThenNumberedLiveItems) {
    EXPECT_TRUE(take().empty()) << "nothing before a session";
    feed.publish_state(kPose1, {{470, 140}});  // while away: only the picture grows
    feed.connected();
    const std::vector<Sent> first = take();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].topic, "status");
    EXPECT_EQ(first[0].tokens, "online 4 " + kRun);
    EXPECT_TRUE(first[0].retain);
    EXPECT_EQ(first[1].topic, "picture");
    EXPECT_TRUE(first[1].retain);
    // The change made while away used up number 1; the mark repeats it, so live items go on from
    // 2.
    EXPECT_EQ(first[1].sequence, 1u);
    EXPECT_EQ(first[1].tokens, "@470,140 " + kPose1);
    EXPECT_EQ(first[2].topic, "live");
    EXPECT_EQ(first[2].sequence, 1u);
    EXPECT_EQ(first[2].tokens, "") << "the mark after a snapshot";
    EXPECT_FALSE(first[2].retain);

    feed.publish_state(kPose2, {{480, 150}, {490, 150}});
    feed.publish_clear();
    feed.publish_state(kPose1, {});
    // Ten is the live interval but far short of the 1000 a snapshot normally waits; the clear is
    // what brings one.
    now += 10;
    const std::vector<FeedMessage> messages = feed.take(now, 0);
    ASSERT_EQ(messages.size(), 3u) << "the items that waited leave in one message, then the snapshot and its mark";
    const std::vector<Sent> live = decode(messages);
    ASSERT_GE(live.size(), 3u);
    EXPECT_EQ(live[0].topic, "live");
    EXPECT_EQ(live[0].sequence, 2u);
    EXPECT_EQ(live[0].tokens, kPose2 + "@480,150 @490,150 ");
    EXPECT_EQ(live[1].sequence, 3u);
    EXPECT_EQ(live[1].tokens, "#clear ");
    EXPECT_EQ(live[2].sequence, 4u);
    EXPECT_EQ(live[2].tokens, kPose1);
    // A clear brings a snapshot at once, holding nothing painted before it.
    ASSERT_EQ(live.size(), 5u);
    EXPECT_EQ(live[3].topic, "picture");
    EXPECT_EQ(live[3].sequence, 4u);
    EXPECT_EQ(live[3].tokens, kPose1);
    EXPECT_EQ(live[4].tokens, "");
}

TEST_F(FeedFixture, TheSnapshotFollowsChangesAtMostOncePerInterval) {
    feed.connected();
    take();
    EXPECT_FALSE(feed.next_deadline()) << "the snapshot is current";
    now += 2000;
    feed.publish_state(kPose1, {{470, 140}});
    std::vector<Sent> sent = take();
    ASSERT_EQ(sent.size(), 3u) << "the first change after a quiet interval: live, snapshot, mark";
    EXPECT_EQ(sent[1].topic, "picture");
    now += 100;
    feed.publish_state(kPose2, {});
    sent = take();
    ASSERT_EQ(sent.size(), 1u) << "within the interval: live only";
    ASSERT_TRUE(feed.next_deadline());
    // The deadline runs from the last snapshot, not from the change: snapshot at 7000, change at
    // 7100, next snapshot at 8000 and nothing yet at 7999.
    EXPECT_EQ(*feed.next_deadline(), now - 100 + 1000);
    now += 899;
    EXPECT_TRUE(take().empty());
    now += 1;
    sent = take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].topic, "picture");
    EXPECT_EQ(sent[0].sequence, 2u);
    EXPECT_EQ(sent[0].tokens, "@470,140 " + kPose2);
    EXPECT_FALSE(feed.next_deadline());
}

TEST_F(FeedFixture, ABrokerBackAfterALossGetsAFreshSnapshotAndNothingOfTheMeantime) {
    feed.connected();
    take();
    feed.disconnected();
    // Changes are numbered while away too, so the snapshot below carries 50. The dots lie at
    // different places, so a lost one shows in the count.
    for (int i = 0; i < 50; ++i) feed.publish_state(kPose1, {{i * 10, 0}});
    EXPECT_TRUE(take().empty());
    feed.connected();
    const std::vector<Sent> sent = take();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].topic, "picture");
    EXPECT_EQ(sent[1].sequence, 50u);
    PictureModel model;
    model.apply(sent[1].tokens);
    EXPECT_EQ(model.dots.size(), 50u);
    EXPECT_EQ(model.pose, kPose1);
}

// The clock stands at 5000 throughout, so the snapshot that makes up for dropped items is seen to
// leave without waiting out the interval of 1000.
TEST_F(FeedFixture, ABrokerThatDoesNotKeepUpLosesLiveItemsToASnapshot) {
    feed.connected();
    take();
    // Live items beyond the budget while the broker holds a backlog: dropped.
    for (int i = 0; i < 10; ++i) feed.publish_state(kPose1, {{i * 10, 10}});
    // A backlog of 4000 leaves 96 of the 4096 budget, while the tokens of the ten items alone come
    // to 179. No snapshot leaves either while the backlog is this large.
    EXPECT_TRUE(take(4000).empty());
    EXPECT_EQ(feed.dropped(), 10u);
    for (int i = 0; i < 400; ++i) feed.publish_state(kPose2, {{i * 10, 20}});  // more than the budget here
    EXPECT_GT(feed.dropped(), 10u);
    // Once the broker has caught up: one snapshot holds everything.
    const std::vector<Sent> sent = take(0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].topic, "picture");
    EXPECT_EQ(sent[0].sequence, 410u);
    PictureModel model;
    model.apply(sent[0].tokens);
    EXPECT_EQ(model.dots.size(), 410u);
    feed.publish_state(kPose1, {});
    EXPECT_EQ(take().at(0).sequence, 411u) << "live again after it";
}

TEST_F(FeedFixture, LiveItemsLeaveAtMostOncePerLiveIntervalAClearAtOnce) {
    feed.connected();
    take();
    feed.publish_state(kPose1, {});
    now += 2000;
    ASSERT_EQ(take().size(), 3u);  // live, then the snapshot due after a quiet interval
    feed.publish_state(kPose2, {});
    now += 4;
    EXPECT_TRUE(take().empty()) << "within the live interval the item waits";
    // An item and a snapshot both wait here and the earlier time counts: 7000 + 10 for the item
    // against 7000 + 1000 for the snapshot.
    EXPECT_EQ(feed.next_deadline(), std::optional<uint32_t>(now - 4 + 10));
    feed.publish_state(kPose1, {});
    now += 6;
    std::vector<Sent> sent = take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].sequence, 2u);
    EXPECT_EQ(sent[1].sequence, 3u);
    feed.publish_state(kPose2, {});
    feed.publish_clear();
    // Only 1 after the live message at 7010, so without the clear both items would wait until
    // 7020.
    now += 1;
    sent = take();
    ASSERT_EQ(sent.size(), 4u) << "a clear and what waits before it leave at once, with the snapshot";
    EXPECT_EQ(sent[1].tokens, "#clear ");
    EXPECT_EQ(sent[2].topic, "picture");
}

TEST(BrokerFeed, ItemsThatWaitLeaveInMessagesOfAtMostTheLongestSize) {
    // The budget is raised to 1048576 because 200 items of over 1000 bytes would overrun the
    // fixture's 4096 and be dropped.
    BrokerFeed feed("hall", kRun, {}, FeedSettings{1000, 10, 1 << 20});
    uint32_t now = 5000;
    feed.connected();
    feed.take(now, 0);
    const std::string pose(1000, '1');
    for (int i = 0; i < 200; ++i) feed.publish_state(pose, {});
    now += 1;  // within the snapshot's interval
    const std::vector<FeedMessage> messages = feed.take(now, 0);
    // At most 65 items of over 1000 bytes fit in 65536, so three messages hold at most 195 and a
    // fourth is needed.
    ASSERT_EQ(messages.size(), 4u);  // 200 items of about 1 KB: four messages of at most 64 KiB
    uint64_t expected = 1;
    for (const FeedMessage& message : messages) {
        EXPECT_LE(message.payload.size(), kLongestLiveMessage);
        for (const Sent& item : decode({message})) EXPECT_EQ(item.sequence, expected++);
    }
    EXPECT_EQ(expected, 201u);
}

TEST(BrokerFeed, ObstaclesAreTheFirstItemAndInEverySnapshot) {
    // The fifth number of each obstacle, 3 and 4, does not appear in the tokens.
    BrokerFeed feed("hall", kRun, {{440, 150, 520, 200, 3}, {10, 20, 30, 40, 4}});
    EXPECT_EQ(feed.sequence(), 1u);
    feed.connected();
    const std::vector<Sent> sent = decode(feed.take(0, 0));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].sequence, 1u);
    EXPECT_EQ(sent[1].tokens, "!440,150,520,200 !10,20,30,40 0 90 0 0 0 ");
    // An MQTT broker publishes the will itself when the connection is lost; being retained on the
    // status topic, it replaces the online message for later subscribers too.
    const FeedMessage will = feed.last_will();
    EXPECT_EQ(will.topic, "tintlimb/hall/status");
    EXPECT_EQ(will.payload, "offline");
    EXPECT_TRUE(will.retain);
}

TEST(ReconnectBackoff, DoublesFromAQuarterSecondToEightAndStartsAgain) {
    ReconnectBackoff backoff;
    std::vector<uint32_t> waits;
    for (int i = 0; i < 8; ++i) waits.push_back(backoff.next_wait_ms());
    EXPECT_EQ(waits, (std::vector<uint32_t>{250, 500, 1000, 2000, 4000, 8000, 8000, 8000}));
    backoff.reset();
    EXPECT_EQ(backoff.next_wait_ms(), 250u);
}

}  // namespace
