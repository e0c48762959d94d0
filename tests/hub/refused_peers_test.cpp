/*
 * Follows refused peers from hear, which takes the reason and the outlet, through received, which
 * collects the hello and either writes a token or closes, to end or expire, which lets the peer
 * go. The test shares a Wire with each outlet and so can still read what was written after the
 * peer is gone. Time is passed in as ticks, so deadlines are checked to the tick without waiting.
 */
#include "hub/refused_peers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/viewer_stream_reader.h"

// The token names the refusal; only a viewer that reads it is written it,
// and the peer is closed once the token is out.
TEST(RefusedPeers, AViewerThatReadsTheTokenIsToldItsReason) {
    const struct {
        JoinRefusal reason;
        const char* hello;
        std::string told;
    } cases[] = {
        {JoinRefusal::full, "tintlimb hello 4\n", "?full "},
        {JoinRefusal::per_address, "tintlimb hello 4\n", "?address "},
        {JoinRefusal::per_address, "tintlimb hello 3\n", ""},
        {JoinRefusal::full, "not a hello\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hello + c.told);
        const HubSettings settings;
        RefusedPeers peers(settings);
        auto wire = std::make_shared<Wire>();
        peers.hear(7, c.reason, std::make_unique<FakeOutlet>(wire), 0);
        // True means the bytes belonged to a refused peer, even when they got it closed without a
        // token; an unknown id gives false.
        EXPECT_TRUE(peers.received(7, c.hello, 10));
        EXPECT_EQ(wire->all(), c.told);
        EXPECT_EQ(wire->closed, c.told.empty()) << "closed at once unless it is being told";
        // In the two silent cases the peer is closed already, so this also calls end for a peer
        // that needs no more closing.
        peers.end(7);  // its write has ended
        EXPECT_TRUE(wire->closed);
        EXPECT_EQ(peers.size(), 0u);
        EXPECT_EQ(peers.next_deadline(), std::nullopt);
    }
}

TEST(RefusedPeers, FewWaitAndNoneForLong) {
    HubSettings settings;
    settings.most_refusals_waiting = 2;
    RefusedPeers peers(settings);
    EXPECT_FALSE(peers.received(1, "tintlimb hello 4\n", 0)) << "no such refused peer: a viewer's bytes";
    auto slow = std::make_shared<Wire>();
    auto told = std::make_shared<Wire>();
    peers.hear(1, JoinRefusal::full, std::make_unique<FakeOutlet>(slow), 1000);
    EXPECT_TRUE(peers.has_room());
    peers.hear(2, JoinRefusal::full, std::make_unique<FakeOutlet>(told), 1100);
    EXPECT_FALSE(peers.has_room());

    // With no newline the hello is incomplete: the peer stays open, but its deadline still counts
    // from tick 1000 and not from these bytes.
    EXPECT_TRUE(peers.received(1, "tintlimb hel", 1200));  // still heard, never finished
    EXPECT_TRUE(peers.received(2, "tintlimb hello 4\n", 1300));
    EXPECT_TRUE(peers.received(2, "more", 1350)) << "ignored while it is told";
    EXPECT_EQ(told->all(), "?full ");
    // The earliest deadline wins: peer 1 counts from 1000, peer 2 from 1300, when its token was
    // written.
    EXPECT_EQ(peers.next_deadline(), 1000 + settings.refusal_hello_ticks);
    // One tick before the deadline the peer is kept; on the deadline itself it is closed.
    peers.expire(1000 + settings.refusal_hello_ticks - 1);
    EXPECT_FALSE(slow->closed);
    peers.expire(1000 + settings.refusal_hello_ticks);
    EXPECT_TRUE(slow->closed);
    EXPECT_TRUE(peers.has_room());
    EXPECT_EQ(peers.next_deadline(), 1300 + settings.refusal_hello_ticks) << "told: its time counts from then";
    peers.expire(1300 + settings.refusal_hello_ticks);
    EXPECT_TRUE(told->closed) << "a peer that does not take its token";
    EXPECT_EQ(peers.size(), 0u);
}
