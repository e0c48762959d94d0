#include "mqtt/picture_stitcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mqtt/broker_feed.h"
#include "mqtt/feed_payload.h"
#include "tests/mqtt/feed_model.h"

namespace {

const std::string kRunA = "000000000000000a";
const std::string kRunB = "000000000000000b";

std::string item(const std::string& run, uint64_t sequence, const std::string& tokens) {
    return format_feed_header(run, sequence) + tokens;
}

// A viewer's picture as the stitcher's pieces make it.
struct Viewer {
    PictureStitcher stitcher;
    PictureModel model;
    int restarts = 0;

    void apply() {
        for (const StitchedPiece& piece : stitcher.take()) {
            if (piece.restart) {
                model.restart();
                ++restarts;
            }
            model.apply(piece.tokens);
        }
    }
    void live(const std::string& payload) {
        stitcher.live(payload);
        apply();
    }
    void picture(const std::string& payload) {
        stitcher.picture(payload);
        apply();
    }
};

TEST(PictureStitcher, ASnapshotThenTheLiveItemsAfterIt) {
    Viewer v;
    EXPECT_TRUE(v.stitcher.wants_snapshot());
    v.live(item(kRunA, 3, "0 1 2 3 1 @10,10 "));  // before the snapshot: kept
    v.live(item(kRunA, 4, "0 1 2 4 1 @20,10 "));
    EXPECT_EQ(v.model.pose, "");
    v.picture(item(kRunA, 3, "@0,0 @10,10 0 1 2 3 1 "));
    EXPECT_FALSE(v.stitcher.wants_snapshot());
    EXPECT_EQ(v.restarts, 1);
    EXPECT_EQ(v.model.pose, "0 1 2 4 1 ");
    EXPECT_EQ(v.model.dots, (std::set<std::pair<int, int>>{{0, 0}, {10, 10}, {20, 10}}));
    EXPECT_EQ(v.stitcher.sequence(), 4u);
    v.live(item(kRunA, 4, "0 1 2 4 1 @20,10 "));                              // a duplicate
    v.live(item(kRunA, 4, ""));                                               // a mark of what is held
    v.live(item(kRunA, 5, "#clear ") + "\n" + item(kRunA, 6, "0 9 9 9 0 "));  // two items in one message
    EXPECT_TRUE(v.model.dots.empty());
    EXPECT_EQ(v.model.pose, "0 9 9 9 0 ");
    EXPECT_EQ(v.stitcher.gaps(), 0u);
    EXPECT_FALSE(v.stitcher.wants_snapshot());
}

TEST(PictureStitcher, AGapWaitsForASnapshotThatCoversIt) {
    Viewer v;
    v.picture(item(kRunA, 10, "@0,0 0 1 1 1 1 "));
    v.live(item(kRunA, 12, "0 1 1 3 1 @30,0 "));  // 11 was lost
    EXPECT_TRUE(v.stitcher.wants_snapshot());
    EXPECT_EQ(v.stitcher.gaps(), 1u);
    EXPECT_EQ(v.model.pose, "0 1 1 1 1 ") << "nothing applied past the gap";
    v.live(item(kRunA, 13, "0 1 1 4 1 "));
    v.picture(item(kRunA, 10, "@0,0 0 1 1 1 1 "));  // the retained one, not newer: still waiting
    EXPECT_TRUE(v.stitcher.wants_snapshot());
    v.picture(item(kRunA, 12, "@0,0 @20,0 @30,0 0 1 1 3 1 "));  // covers 11 and 12; 13 kept follows
    EXPECT_FALSE(v.stitcher.wants_snapshot());
    EXPECT_EQ(v.model.pose, "0 1 1 4 1 ");
    EXPECT_EQ(v.model.dots, (std::set<std::pair<int, int>>{{0, 0}, {20, 0}, {30, 0}}));
    EXPECT_EQ(v.stitcher.snapshots_taken(), 1u);
    EXPECT_EQ(v.restarts, 1) << "the same run: the picture replaced, not restarted";
}

TEST(PictureStitcher, AMarkBeyondThePictureShowsThatTheLastItemsWereLost) {
    Viewer v;
    v.picture(item(kRunA, 1, "0 1 1 1 0 "));
    v.live(item(kRunA, 3, ""));  // items 2 and 3 never came
    EXPECT_TRUE(v.stitcher.wants_snapshot());
    v.live(item(kRunA, 2, ""));  // a mark is never applied as an item
    EXPECT_EQ(v.stitcher.sequence(), 1u);
    v.picture(item(kRunA, 3, "0 3 3 3 0 "));
    EXPECT_EQ(v.model.pose, "0 3 3 3 0 ");
    EXPECT_FALSE(v.stitcher.wants_snapshot());
}

TEST(PictureStitcher, AnotherRunStartsANewPicture) {
    Viewer v;
    v.picture(item(kRunA, 40, "!1,1,5,5 @0,0 0 1 1 1 0 "));
    v.live(item(kRunB, 1, "0 2 2 2 0 "));  // the server started again
    EXPECT_EQ(v.model.pose, "0 1 1 1 0 ");
    EXPECT_TRUE(v.stitcher.wants_snapshot());
    v.picture(item(kRunB, 0, "0 90 0 0 0 "));
    EXPECT_EQ(v.restarts, 2);
    EXPECT_EQ(v.model.pose, "0 2 2 2 0 ");
    EXPECT_TRUE(v.model.dots.empty());
    EXPECT_TRUE(v.model.obstacles.empty());
    EXPECT_EQ(v.stitcher.run(), kRunB);
    v.live(item(kRunA, 41, "0 5 5 5 0 "));  // a straggler of the old run
    EXPECT_EQ(v.model.pose, "0 2 2 2 0 ");
}

TEST(PictureStitcher, ANewSessionSettlesOnASnapshotThatIsNotNewer) {
    Viewer v;
    v.picture(item(kRunA, 5, "0 1 1 1 0 "));
    v.stitcher.resubscribed();
    EXPECT_TRUE(v.stitcher.wants_snapshot());
    v.picture(item(kRunA, 5, "0 1 1 1 0 "));
    EXPECT_FALSE(v.stitcher.wants_snapshot());
    EXPECT_EQ(v.stitcher.snapshots_taken(), 0u);
}

TEST(PictureStitcher, PayloadsThatAreNotTheFeedsAreIgnored) {
    Viewer v;
    for (const std::string& bad : std::vector<std::string>{"",
                                                           "hello",
                                                           "online 4 000000000000000a",
                                                           "offline",
                                                           "000000000000000a x 0 1 1 1 0 ",
                                                           "000000000000000A 1 0 1 1 1 0 "}) {
        v.picture(bad);
        v.live(bad);
    }
    EXPECT_FALSE(v.stitcher.has_picture());
    EXPECT_EQ(v.restarts, 0);
}

TEST(PictureStitcher, EarlyItemsBeyondTheBudgetAreLeftToTheSnapshot) {
    PictureStitcher stitcher(100);
    stitcher.picture(item(kRunA, 1, "0 1 1 1 0 "));
    stitcher.take();
    for (uint64_t s = 3; s < 40; ++s) stitcher.live(item(kRunA, s, "0 1 1 1 0 @100,100 "));
    EXPECT_LT(stitcher.buffered(), 6u);
    stitcher.picture(item(kRunA, 39, "@100,100 0 7 7 7 0 "));
    EXPECT_FALSE(stitcher.wants_snapshot());
    EXPECT_EQ(stitcher.sequence(), 39u);
}

// The server's feed through a broker that loses live items at random and
// restarts now and then (forgetting the retained snapshot), to a viewer that
// may join at any time: once the feed is quiet and its last snapshot has
// come, the viewer shows exactly the server's picture.
TEST(PictureStitcher, AFeedThroughALossyBrokerEndsInTheServersPicture) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 random(seed);
        auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
        BrokerFeed feed("hall", kRunA, {{1, 2, 30, 40, 1}}, FeedSettings{1000, 10, 1 << 20});
        PictureModel server;
        server.apply("!1,2,30,40 0 90 0 0 0 ");
        Viewer viewer;
        bool joined = false, broker_up = true;
        std::string retained;
        uint32_t now = 0;
        auto deliver = [&](const std::vector<FeedMessage>& messages, bool lossless) {
            for (const FeedMessage& message : messages) {
                if (message.topic == feed.topics().picture) {
                    retained = message.payload;
                    if (joined && viewer.stitcher.wants_snapshot()) viewer.picture(message.payload);
                } else if (message.topic == feed.topics().live && joined && (lossless || !chance(10))) {
                    viewer.live(message.payload);
                }
            }
        };
        feed.connected();
        for (int step = 0; step < 400; ++step) {
            now += 1 + random() % 60;
            if (!joined && chance(2)) {
                joined = true;
                viewer.stitcher.resubscribed();
                if (!retained.empty()) viewer.picture(retained);
            }
            if (broker_up && chance(1)) {  // the broker goes away, its retained snapshot with it
                broker_up = false;
                feed.disconnected();
                retained.clear();
            } else if (!broker_up && chance(20)) {
                broker_up = true;
                feed.connected();
                if (joined) viewer.stitcher.resubscribed();
            }
            const int what = static_cast<int>(random() % 100);
            if (what < 3) {
                feed.publish_clear();
                server.apply("#clear ");
            } else {
                const std::string pose = "0 " + std::to_string(step) + " 0 0 1 ";
                std::vector<CanvasPoint> dots;
                for (unsigned i = random() % 3; i > 0; --i)
                    dots.push_back(
                        {static_cast<int32_t>(random() % 90) * 10, static_cast<int32_t>(random() % 60) * 10});
                feed.publish_state(pose, dots);
                std::string tokens = pose;
                for (const CanvasPoint& dot : dots)
                    tokens += "@" + std::to_string(dot.x) + "," + std::to_string(dot.y) + " ";
                server.apply(tokens);
            }
            if (broker_up) deliver(feed.take(now, 0), false);
        }
        if (!joined) {
            joined = true;
            viewer.stitcher.resubscribed();
            if (!retained.empty()) viewer.picture(retained);
        }
        if (!broker_up) {
            feed.connected();
            viewer.stitcher.resubscribed();
        }
        // Quiet: what the feed still sends (the last snapshot and its mark) arrives whole.
        for (int i = 0; i < 3; ++i) {
            now += 1000;
            deliver(feed.take(now, 0), true);
        }
        EXPECT_TRUE(viewer.model == server)
            << "seed " << seed << ": viewer pose " << viewer.model.pose << " with " << viewer.model.dots.size()
            << " dots, server pose " << server.pose << " with " << server.dots.size();
        EXPECT_FALSE(viewer.stitcher.wants_snapshot()) << "seed " << seed;
    }
}

}  // namespace
