/*
 * Drives ViewerHub by hand, with a clock the tests set themselves and no network. A test joins
 * peers through FakeOutlets, publishes states, calls service() to let the hub start writes and
 * reports the end of a write with written(); what a peer received is then read back from its
 * shared Wire. The hub keeps one write in flight per viewer, so a test stalls a viewer simply by
 * leaving written() out. Covered are the old one-message stream and the newer one, catch-up beyond
 * the log, obstacles, counts, refusals, admission limits and the work done by a service round.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "hub/viewer_hub.h"
#include "tests/support/viewer_stream_reader.h"
#include "wire/viewer_stream.h"

// Lets gtest print a failed comparison of dots as coordinates. It finds PrintTo through the
// argument's type, which is why the function stands outside the unnamed namespace below.
void PrintTo(const CanvasPoint& dot, std::ostream* out) { *out << "(" << dot.x << "," << dot.y << ")"; }

namespace {

// The stream as the hub wrote it, read as a viewer reads it: nothing it
// cannot read, and nothing cut off.
ReadPicture read_written(const std::string& stream) {
    // The checks are EXPECTs, so a damaged stream is reported and the caller still gets whatever
    // could be read from it.
    const ReadPicture picture = read_new_stream(stream);
    EXPECT_EQ(picture.bad_dots, 0);
    EXPECT_TRUE(picture.whole) << "the stream ends inside a token or a message";
    return picture;
}

// A state whose message names its number k, so that order and loss show.
HubState state(int k, std::vector<CanvasPoint> dots = {}) {
    // For k = 4 the legacy text is "0 4 0 0 0 " and the exact text "0 4.5 0 0 1 ", so a test can
    // see from the bytes alone which encoding a peer was served.
    return {"0 " + std::to_string(k) + " 0 0 0 ", "0 " + std::to_string(k) + ".5 0 0 1 ", std::move(dots)};
}

class HubTest : public ::testing::Test {
protected:
    HubTest() : hub(HubSettings{}, console) {}

    struct Joined {
        ViewerId id;
        std::shared_ptr<Wire> wire;
    };

    Joined join(ViewerKind kind = ViewerKind::stream, const char* address = "127.0.0.1:40000") {
        // The test keeps the wire even when the join is refused. The id is then 0, but whether the
        // hub closed the outlet can still be checked.
        auto wire = std::make_shared<Wire>();
        const std::optional<ViewerId> id = hub.join(address, kind, std::make_unique<FakeOutlet>(wire), now);
        return {id.value_or(0), wire};
    }

    Joined join_with_hello(const char* address = "127.0.0.1:40000") {
        Joined viewer = join(ViewerKind::stream, address);
        hub.received(viewer.id, kViewerHello, now);
        return viewer;
    }

    // Lets the viewer take every write the hub has for it, servicing in
    // between, until nothing more comes.
    void drain(const Joined& viewer) {
        // Each round serves the whole hub, so other viewers may get writes too, but only this
        // viewer's are reported as ended. The acknowledged map starts at 0 for a new id. A test
        // that also calls written() itself must not drain the same viewer, since the map would not
        // know of that write and it would be reported twice.
        for (int round = 0; round < 100000; ++round) {
            hub.service(now);
            const std::size_t before = viewer.wire->writes.size();
            if (before == acknowledged[viewer.id]) return;
            hub.written(viewer.id, static_cast<long>(viewer.wire->writes.back().size()), now);
            acknowledged[viewer.id] = before;
            now += 10;
        }
        FAIL() << "the viewer never caught up";
    }

    uint32_t now = 1000;
    // Has to be declared before the hub, whose constructor is given it.
    CapturedConsole console;
    ViewerHub hub;
    std::map<ViewerId, std::size_t> acknowledged;
};

// Fills rows from (60, 40) on without repeating a dot: with the default length, i = 401 gives (61,
// 41). A lost, doubled or misplaced dot therefore shows when pictures are compared.
std::vector<CanvasPoint> dots_in_rows(int count, int row_length = 400) {
    std::vector<CanvasPoint> dots;
    for (int i = 0; i < count; ++i) dots.push_back({60 + i % row_length, 40 + i / row_length});
    return dots;
}

}  // namespace

TEST_F(HubTest, ASilentPeerGetsTheOldMessagesOnePerPassFromWhenItJoined) {
    hub.publish(state(1));  // before it joined: never sent to it
    hub.service(now);
    const Joined peer = join();
    for (int k = 2; k <= 11; ++k) hub.publish(state(k));
    hub.service(now);
    EXPECT_TRUE(peer.wire->writes.empty()) << "nothing before it has been silent for half a second";
    EXPECT_EQ(hub.next_deadline(), now + 500);

    now += 500;
    std::vector<uint32_t> sent_at;
    // The clock moves 1 ms a pass and each write is reported as ended at once, so only the hub's
    // own pacing spaces the messages. Nine gaps of 11 ms take 99 ms, well within the 200 passes.
    for (int pass = 0; pass < 200 && peer.wire->writes.size() < 10; ++pass, now += 1) {
        const std::size_t before = peer.wire->writes.size();
        hub.service(now);
        if (peer.wire->writes.size() > before) {
            sent_at.push_back(now);
            hub.written(peer.id, static_cast<long>(peer.wire->writes.back().size()), now);
        }
    }
    ASSERT_EQ(peer.wire->writes.size(), 10u);
    for (int k = 2; k <= 11; ++k) EXPECT_EQ(peer.wire->writes[k - 2], state(k).legacy_text) << "one message a write";
    // Readings that differ by 10 may be less than 10 ms apart: from 5.9 to 15.0 the whole
    // milliseconds go from 5 to 15 in 9.1 ms. Only a difference of 11 proves the full pause.
    for (std::size_t i = 1; i < sent_at.size(); ++i)
        EXPECT_GT(sent_at[i] - sent_at[i - 1], 10u) << "paced: a whole 10 ms, on a clock of whole milliseconds";
    // The legacy texts of states 10 and 11 are 11 bytes long; those with a one-digit number take
    // 10.
    EXPECT_NE(console.text().find("Sent 11 bytes\n"), std::string::npos);
    EXPECT_FALSE(peer.wire->closed);
}

TEST_F(HubTest, AViewerThatSaysHelloGetsTheWholePictureThenEveryMoveInOneWrite) {
    hub.publish(state(1, dots_in_rows(3)));
    hub.publish(state(2));
    hub.publish(state(3, {{100, 100}, {101, 100}}));
    hub.service(now);

    const Joined viewer = join_with_hello();
    hub.service(now);
    ASSERT_EQ(viewer.wire->writes.size(), 1u) << "no waiting once the hello is in";
    ReadPicture read = read_written(viewer.wire->all());
    // The picture gathers the dots of all three states, 3 + 0 + 2, although only the last state's
    // message is sent.
    EXPECT_EQ(read.dots, hub.picture());
    EXPECT_EQ(read.pose, state(3).exact_text) << "the catch-up ends with the current pose";
    EXPECT_EQ(read.messages, 1) << "a catch-up is the picture, not the history";
    hub.written(viewer.id, static_cast<long>(viewer.wire->writes[0].size()), now);

    // Everything due at one wake-up leaves in one write: each message with
    // the dots its move painted.
    for (int k = 4; k <= 40; ++k) hub.publish(state(k, {{k, -k}}));
    hub.service(now);
    ASSERT_EQ(viewer.wire->writes.size(), 2u);
    std::string expected;
    // A message comes before the dots its own move painted, and the order of the states is kept.
    for (int k = 4; k <= 40; ++k) expected += state(k).exact_text + format_dot_token({k, -k});
    EXPECT_EQ(viewer.wire->writes[1], expected);
}

TEST_F(HubTest, ABrowserNeedsNoHelloAndSendsNothing) {
    hub.publish(state(1, dots_in_rows(2)));
    const Joined page = join(ViewerKind::web);
    hub.service(now);
    ASSERT_EQ(page.wire->writes.size(), 1u);
    EXPECT_EQ(read_written(page.wire->writes[0]).dots, hub.picture());

    // A page has nothing to say on this stream, so a single byte from it is enough to have it
    // closed and taken off the count.
    hub.received(page.id, "x", now);
    EXPECT_TRUE(page.wire->closed);
    EXPECT_EQ(hub.viewer_count(), 0u);
}

TEST_F(HubTest, AStalledViewerCostsBoundedMemoryAndEndsWithTheWholePicture) {
    const Joined stalled = join_with_hello();
    const Joined lively = join_with_hello();
    hub.service(now);

    // A long painted session while the first viewer reads nothing: 166,000
    // dots and 300,000 moves. The other viewer is served all along.
    const std::vector<CanvasPoint> dots = dots_in_rows(166000, 800);
    std::size_t next_dot = 0;
    std::size_t most_held = 0;
    for (int k = 0; k < 300000; ++k) {
        std::vector<CanvasPoint> painted;
        // Only even moves paint, one dot each, so the 300,000 moves lay down 150,000 dots. Moves
        // without a dot are in the mix because a viewer that keeps up must get those as well.
        if (k % 2 == 0 && next_dot < dots.size()) painted.push_back(dots[next_dot++]);
        hub.publish(state(k, painted));
        // Draining the lively viewer every 100 moves keeps it within the log. The same drain also
        // serves the stalled viewer, which is when its held bytes could grow, so the peak is
        // measured right after it.
        if (k % 100 == 99) {
            drain(lively);
            most_held = std::max(most_held, hub.bytes_held_for(stalled.id) + hub.log_bytes());
        }
    }
    EXPECT_LE(most_held, 4u * 1024 * 1024) << "one write in flight and the shared log's budget, never a backlog";
    EXPECT_LE(hub.log_bytes(), HubSettings{}.log_budget + 1024);
    // The write is never reported as ended during the session, so the hub may not start another.
    // The stalled viewer's place is what falls behind, not a queue of its own.
    EXPECT_EQ(stalled.wire->writes.size(), 1u) << "one write in flight, and nothing more until it ends";

    // From here the stalled viewer acknowledges its writes. The log no longer reaches back to
    // where it stopped, so it is brought up to date from the picture and ends on the last pose.
    drain(stalled);
    for (const Joined& viewer : {stalled, lively}) {
        const ReadPicture read = read_written(viewer.wire->all());
        EXPECT_EQ(read.dots.size(), hub.picture().size());
        EXPECT_TRUE(read.dots == hub.picture()) << "every dot, in the order painted";
        EXPECT_EQ(read.pose, state(299999).exact_text);
        for (const std::string& write : viewer.wire->writes) EXPECT_LE(write.size(), HubSettings{}.write_limit);
    }
    EXPECT_EQ(read_written(lively.wire->all()).messages, 300000) << "a viewer that keeps up gets every move";
}

TEST_F(HubTest, PeersThatSendAnythingButAHelloAreClosedAndTheOthersGoOn) {
    // A hello may come in pieces but must be finished within 5000 ticks of its start, hence the
    // pair 4999 and 5000. The overlong one has no line feed and is closed with no wait at all, so
    // its length closes it and not the deadline. Complete silence has no deadline, because an
    // old-style peer says nothing.
    const struct {
        const char* what;
        std::vector<std::string> pieces;
        uint32_t wait;  // ticks after the pieces
        bool closed;
    } cases[] = {
        {"garbage", {"GET / HTTP/1.1\r\n"}, 0, true},
        {"megabytes", {std::string(1 << 20, 'A')}, 0, true},
        {"a hello byte by byte", {"tin", "tlimb hel", "lo 2", "\n"}, 0, false},
        {"a hello too long", {"tintlimb hello 2 " + std::string(300, 'x')}, 0, true},
        {"a hello then more", {std::string(kViewerHello), "0"}, 0, true},
        {"an old version", {"tintlimb hello 1\n"}, 0, true},
        {"a hello begun and never ended", {"tintlimb hel"}, 5000, true},
        {"a hello slow but in time", {"tintlimb hel"}, 4999, false},
        {"silence", {}, 60000, false},
    };
    const Joined bystander = join_with_hello();
    for (const auto& c : cases) {
        const Joined peer = join();
        for (const std::string& piece : c.pieces) {
            hub.received(peer.id, piece, now);
            hub.service(now);
        }
        now += c.wait;
        hub.service(now);
        EXPECT_EQ(peer.wire->closed, c.closed) << c.what;
        // A peer the hub closed must have been announced. One it kept is hung up here, so that the
        // next case starts with the bystander alone, and the console is emptied so that a line
        // from one case cannot satisfy another.
        if (c.closed) {
            EXPECT_NE(console.text().find("Viewer 127.0.0.1:40000 closed: "), std::string::npos) << c.what;
        } else {
            hub.hung_up(peer.id);
            EXPECT_TRUE(peer.wire->closed) << c.what;
        }
        console.clear();
    }
    EXPECT_FALSE(bystander.wire->closed);
    EXPECT_EQ(hub.viewer_count(), 1u);
}

TEST_F(HubTest, AnOldStylePeerMaySayHelloUntilItHasBeenSentSomething) {
    const Joined late = join();
    const Joined too_late = join();
    now += 600;
    // 600 ms of silence pass the half second after which a peer counts as old-style. Nothing has
    // been published since they joined, so neither has been sent a message, and that is what still
    // lets the first one change streams.
    hub.service(now);  // both are old-style peers now
    hub.received(late.id, kViewerHello, now);
    hub.publish(state(1, dots_in_rows(1)));
    hub.service(now);
    EXPECT_EQ(read_written(late.wire->all()).dots, hub.picture()) << "it reads the new stream";
    EXPECT_EQ(too_late.wire->writes.at(0), state(1).legacy_text);
    // This peer has already been sent a legacy message. Changing the encoding in the middle of its
    // stream is not allowed, so the same hello that was welcome before now closes it.
    hub.received(too_late.id, kViewerHello, now);
    EXPECT_TRUE(too_late.wire->closed);
}

TEST_F(HubTest, TheViewerLimitCountsEveryKind) {
    std::vector<Joined> joined;
    std::vector<std::string> addresses;  // one each: no address reaches its own limit
    for (int i = 0; i < 16; ++i) addresses.push_back("10.0.0." + std::to_string(i) + ":40000");
    // Kinds alternate, eight of each, so the limit of 16 is reached only if desktop and web
    // viewers are counted together.
    for (int i = 0; i < 16; ++i)
        joined.push_back(join(i % 2 ? ViewerKind::web : ViewerKind::stream, addresses[i].c_str()));
    const Joined one_more = join(ViewerKind::web, "[::1]:50000");
    EXPECT_TRUE(one_more.wire->closed);
    EXPECT_NE(console.text().find("Viewer [::1]:50000 refused: 16 viewers already\n"), std::string::npos);
    hub.hung_up(joined[3].id);
    EXPECT_FALSE(join().wire->closed) << "a place that came free is taken";
}

TEST_F(HubTest, BeyondTheLogAStalledOldStylePeerIsClosedAndANewOneCaughtUp) {
    HubSettings small;
    small.log_budget = 1000;  // a few states
    ViewerHub tight(small, console);
    auto old_wire = std::make_shared<Wire>();
    auto new_wire = std::make_shared<Wire>();
    const ViewerId old_peer = *tight.join("a", ViewerKind::stream, std::make_unique<FakeOutlet>(old_wire), now);
    const ViewerId new_peer = *tight.join("b", ViewerKind::stream, std::make_unique<FakeOutlet>(new_wire), now);
    tight.received(new_peer, kViewerHello, now);
    now += 500;
    tight.publish(state(0));
    tight.service(now);  // one write each in flight, never acknowledged
    // Neither first write has been reported as ended, so both peers fall behind while these states
    // push the older ones out of the small log.
    for (int k = 1; k <= 20; ++k) tight.publish(state(k, {{k, k}}));
    now += 10;
    tight.service(now);
    EXPECT_FALSE(old_wire->closed) << "still writing: it has not missed anything yet";
    tight.written(old_peer, 11, now);
    tight.written(new_peer, static_cast<long>(new_wire->writes.back().size()), now);
    now += 10;
    tight.service(now);
    // An old-style peer is owed each message in turn, and some are gone from the log. The other
    // peer's stream can start again from the picture, so it gets a second write and ends on state
    // 20.
    EXPECT_TRUE(old_wire->closed) << "an old-style peer cannot be caught up";
    ASSERT_EQ(new_wire->writes.size(), 2u);
    const ReadPicture read = read_written(new_wire->all());
    EXPECT_EQ(read.dots, tight.picture());
    EXPECT_EQ(read.pose, state(20).exact_text);
}

TEST_F(HubTest, TheSingleClientModeKeepsItsPeerAfterFailedWrites) {
    HubSettings single;
    single.keep_failed_viewers = true;
    single.announce_viewers = false;
    ViewerHub one(single, console);
    auto wire = std::make_shared<Wire>();
    const ViewerId peer = *one.join("a", ViewerKind::stream, std::make_unique<FakeOutlet>(wire), now);
    now += 500;
    one.hung_up(peer);  // its side is closed; the link stays, as it always has
    // Each round publishes one state, fails its write with -1 and moves 11 ms on to get past the
    // pacing. Three writes for three states show that a failed message is not sent again and does
    // not stop the next.
    for (int k = 1; k <= 3; ++k) {
        one.publish(state(k));
        one.service(now);
        one.written(peer, -1, now);
        now += 11;
    }
    EXPECT_EQ(wire->writes.size(), 3u) << "each later message is tried in turn";
    EXPECT_FALSE(wire->closed);
    EXPECT_EQ(console.text(), "Sent -1 bytes\nSent -1 bytes\nSent -1 bytes\n") << "no viewer lines in this mode";
}

TEST_F(HubTest, DeadlinesSurviveTheClockWrap) {
    // The wrap is 256 ticks away, so the deadline 500 ticks on reads 244. After 499 ticks the
    // clock reads 243, and nothing may be sent yet. A plain comparison of the two numbers would
    // find the deadline passed right at the join, because 0xFFFFFF00 is larger than 244.
    now = 0xFFFFFF00u;
    const Joined peer = join();
    EXPECT_EQ(hub.next_deadline(), static_cast<uint32_t>(now + 500));
    now += 499;
    hub.service(now);
    hub.publish(state(1));
    hub.service(now);
    EXPECT_TRUE(peer.wire->writes.empty());
    now += 1;  // past the wrap
    hub.service(now);
    EXPECT_EQ(peer.wire->writes.size(), 1u);
}

namespace {

// Three of the five numbers change from one obstacle to the next, so an obstacle lost, doubled or
// out of order shows. Signs and long numbers make the tokens long, which helps 3000 of them to
// overflow one write.
std::vector<CanvasObstacle> obstacles_in_a_row(int count) {
    std::vector<CanvasObstacle> obstacles;
    for (int i = 0; i < count; ++i) obstacles.push_back({-1000000 + i, -7, -999990 + i, 2000000, 3 + i});
    return obstacles;
}

// Whether every obstacle token of the stream comes before its other tokens.
bool obstacles_lead(const std::string& stream) {
    // Walks the stream from space to space and looks only at the first character of each token.
    // Once something other than "!" has been seen, a later "!" fails: "!a 0 !b " is false at its
    // third token. An empty stream passes, and text after the last space is not looked at.
    bool other_seen = false;
    for (std::size_t at = 0, space; (space = stream.find(' ', at)) != std::string::npos; at = space + 1) {
        const bool obstacle = stream[at] == '!';
        if (obstacle && other_seen) return false;
        other_seen = other_seen || !obstacle;
    }
    return true;
}

bool same_obstacles(const std::vector<CanvasObstacle>& a, const std::vector<CanvasObstacle>& b) {
    // The form with both ends given also compares the lengths, so a list that is merely the
    // beginning of the other is not equal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_rectangle);
}

}  // namespace

TEST_F(HubTest, ObstaclesComeFirstInTheCatchUpOfViewersThatReadThem) {
    // More obstacles than one write holds, then a painted session.
    const std::vector<CanvasObstacle> obstacles = obstacles_in_a_row(3000);
    hub.set_obstacles(obstacles);
    // This viewer joins before anything is painted, so it gets the obstacles alone and then the
    // states live. The two that join later get obstacles, dots and pose in one catch-up. The order
    // must hold on both paths.
    const Joined early = join_with_hello();
    drain(early);
    hub.publish(state(1, dots_in_rows(3)));
    hub.publish(state(2, {{100, 100}}));
    drain(early);

    const Joined late = join_with_hello();
    const Joined page = join(ViewerKind::web);
    drain(late);
    drain(page);
    for (const Joined& viewer : {early, late, page}) {
        const std::string all = viewer.wire->all();
        const ReadPicture read = read_written(all);
        EXPECT_TRUE(same_obstacles(read.obstacles, obstacles)) << "every obstacle once, in file order";
        EXPECT_EQ(read.dots, hub.picture());
        EXPECT_EQ(read.pose, state(2).exact_text);
        EXPECT_TRUE(obstacles_lead(all)) << "the obstacles before any dot or message";
        EXPECT_GT(viewer.wire->writes.size(), 1u);
        for (const std::string& write : viewer.wire->writes) EXPECT_LE(write.size(), HubSettings{}.write_limit);
    }
}

TEST_F(HubTest, VersionTwoViewersAndOldStylePeersGetExactlyWhatTheyGotWithoutObstacles) {
    // The same session on a hub without obstacles and on one with them.
    CapturedConsole plain_console;
    ViewerHub plain(HubSettings{}, plain_console);
    hub.set_obstacles(obstacles_in_a_row(5));
    std::vector<std::shared_ptr<Wire>> wires;
    // Both hubs run on the loop's own clock from 0, so their writes fall at the same times and can
    // be compared one by one. The wires are stored as plain version 2, plain silent, then the same
    // two with obstacles, which pairs 0 with 2 and 1 with 3.
    for (ViewerHub* h : {&plain, &hub}) {
        auto v2 = std::make_shared<Wire>();
        auto silent = std::make_shared<Wire>();
        const ViewerId v2_id = h->join("127.0.0.1:1", ViewerKind::stream, std::make_unique<FakeOutlet>(v2), 0).value();
        const ViewerId silent_id =
            h->join("127.0.0.1:2", ViewerKind::stream, std::make_unique<FakeOutlet>(silent), 0).value();
        h->received(v2_id, "tintlimb hello 2\n", 0);
        for (uint32_t t = 0, k = 1; t < 2000; t += 20, ++k) {
            h->publish(state(static_cast<int>(k), {{static_cast<int32_t>(k), 5}}));
            h->service(t);
            for (const auto& [id, wire] : {std::pair{v2_id, v2}, std::pair{silent_id, silent}})
                if (!wire->writes.empty()) h->written(id, static_cast<long>(wire->writes.back().size()), t);
        }
        wires.push_back(v2);
        wires.push_back(silent);
    }
    EXPECT_EQ(wires[0]->writes, wires[2]->writes) << "version 2: byte for byte, write for write";
    EXPECT_EQ(wires[1]->writes, wires[3]->writes) << "old-style: byte for byte, write for write";
    EXPECT_FALSE(wires[0]->writes.empty());
    EXPECT_FALSE(wires[1]->writes.empty());
    // Equal writes already imply this; the check says outright that no obstacle token slipped into
    // the version-2 stream.
    EXPECT_EQ(wires[2]->all().find('!'), std::string::npos);
}

TEST(HubObstacles, AViewerCaughtUpAgainAfterAStallIsNotSentTheObstaclesTwice) {
    CapturedConsole console;
    HubSettings settings;
    settings.log_budget = 1024;  // a stall soon goes beyond the log
    ViewerHub hub(settings, console);
    hub.set_obstacles(obstacles_in_a_row(4));
    auto wire = std::make_shared<Wire>();
    const ViewerId id = hub.join("127.0.0.1:1", ViewerKind::stream, std::make_unique<FakeOutlet>(wire), 0).value();
    hub.received(id, kViewerHello, 0);
    hub.service(0);
    // This first write carries the obstacles. It stays in flight while 500 states go by, far more
    // than 1024 bytes of log can hold.
    ASSERT_EQ(wire->writes.size(), 1u);
    for (int k = 0; k < 500; ++k) hub.publish(state(k, {{k, 1}}));
    hub.service(1);
    // Ends each write and serves again until nothing new comes; the bound of 50 writes stops a hub
    // that would go on writing for ever.
    for (uint32_t t = 2; wire->writes.size() < 50; ++t) {
        const std::size_t before = wire->writes.size();
        hub.written(id, static_cast<long>(wire->writes.back().size()), t);
        hub.service(t);
        if (wire->writes.size() == before) break;
    }
    const ReadPicture read = read_new_stream(wire->all());
    EXPECT_TRUE(read.whole);
    // The comparison covers the number of obstacles too, so a second copy sent with the new
    // catch-up would fail here.
    EXPECT_TRUE(same_obstacles(read.obstacles, obstacles_in_a_row(4)));
    EXPECT_EQ(read.dots, hub.picture());
    EXPECT_LT(read.messages, 500) << "the stall was beyond the log: caught up, not replayed";
    EXPECT_EQ(read.pose, state(499).exact_text);
}

namespace {

// Writes desktop viewers first and browsers second, so "2+1" is two desktop viewers and one page.
std::string counted(const ViewerCounts& c) { return std::to_string(c.desktop) + "+" + std::to_string(c.browser); }

}  // namespace

TEST_F(HubTest, TheCountsFollowEveryJoinAndEveryWayOfLeaving) {
    std::vector<std::string> heard;
    hub.on_counts_changed = [&](const ViewerCounts& c) { heard.push_back(counted(c)); };
    const Joined desktop = join_with_hello();
    const Joined page = join(ViewerKind::web);
    const Joined silent = join();
    const Joined rude = join();
    hub.received(rude.id, "GET / HTTP/1.1\r\n", now);  // closed by the hub
    hub.hung_up(silent.id);
    hub.publish(state(1));
    hub.service(now);
    hub.written(page.id, -1, now);  // a failed write
    hub.hung_up(desktop.id);
    // Four joins bring the counts to 3+1. Then follow a peer closed by the hub, one that hung up,
    // the page with its failed write and the last desktop viewer. Each change is heard once, with
    // the counts as they are after it.
    EXPECT_EQ(heard, (std::vector<std::string>{"1+0", "1+1", "2+1", "3+1", "2+1", "1+1", "1+0", "0+0"}));
    EXPECT_EQ(counted(hub.counts()), "0+0");
}

TEST_F(HubTest, TheSingleClientWhoseConnectionWentIsNoLongerCounted) {
    HubSettings single;
    single.keep_failed_viewers = true;
    single.announce_viewers = false;
    ViewerHub one(single, console);
    std::vector<std::string> heard;
    one.on_counts_changed = [&](const ViewerCounts& c) { heard.push_back(counted(c)); };
    auto wire = std::make_shared<Wire>();
    const ViewerId peer = *one.join("a", ViewerKind::stream, std::make_unique<FakeOutlet>(wire), now);
    one.publish(state(1));
    one.service(now);
    one.written(peer, -1, now);
    one.hung_up(peer);
    // The failed write and the hang-up both report the same loss, yet the counts change only once.
    // In this mode the link stays open, so being counted and being connected are separate things.
    EXPECT_EQ(heard, (std::vector<std::string>{"1+0", "0+0"}));
    EXPECT_FALSE(wire->closed) << "kept, as the one client's link always was";
}

TEST_F(HubTest, ARefusedViewerThatReadsTheReasonIsToldWhyAndOthersAreClosedSilently) {
    // The reason goes only to a peer whose finished hello names version 4 or later; the others are
    // closed without a byte. In the last case the hello begins 100 ticks after the join and ends
    // at 600, which is past the time a refused peer is given.
    const struct {
        const char* name;
        std::vector<std::string> sends;  // each at 100 ticks after the last
        std::string told;                // what it is written ("" nothing)
    } cases[] = {
        {"version 4", {"tintlimb hello 4\n"}, "?full "},
        {"a later version with more words", {"tintlimb hello 9 colour\n"}, "?full "},
        {"a hello in pieces", {"tintlimb he", "llo 4\n"}, "?full "},
        {"version 3 cannot read it", {"tintlimb hello 3\n"}, ""},
        {"version 2", {"tintlimb hello 2\n"}, ""},
        {"garbage", {"GET / HTTP/1.1\r\n"}, ""},
        {"too long", {"tintlimb hello 4 " + std::string(300, 'x') + "\n"}, ""},
        {"silent", {}, ""},
        {"a hello that is not done in time", {"tintlimb hel", "", "", "", "", "lo 4\n"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HubSettings one_seat;
        one_seat.max_viewers = 1;
        CapturedConsole lines;
        ViewerHub full(one_seat, lines);
        std::vector<std::string> heard;
        full.on_counts_changed = [&](const ViewerCounts& counts) { heard.push_back(counted(counts)); };
        auto seated = std::make_shared<Wire>();
        const std::optional<ViewerId> seat =
            full.join("a", ViewerKind::stream, std::make_unique<FakeOutlet>(seated), now);
        ASSERT_TRUE(seat);
        // Without this the seated viewer would have its own half-second deadline, and the later
        // check that no deadline is left could not tell whose it was.
        full.received(*seat, kViewerHello, now);  // no deadline of its own
        auto wire = std::make_shared<Wire>();
        const std::optional<ViewerId> id =
            full.join("127.0.0.1:40001", ViewerKind::stream, std::make_unique<FakeOutlet>(wire), now);
        ASSERT_TRUE(id) << "heard for its hello";
        EXPECT_NE(lines.text().find("Viewer 127.0.0.1:40001 refused: 1 viewers already\n"), std::string::npos);
        uint32_t at = now;
        // The hub is served before each piece arrives, so a deadline that has passed takes effect
        // first. In the last case the final piece is therefore handed in for a peer that is
        // already closed, and it must have no effect.
        for (const std::string& bytes : c.sends) {
            at += 100;
            full.service(at);
            full.received(*id, bytes, at);
        }
        // Reports the end of the reason's write if there was one, and otherwise just lets time
        // pass until the hub gives up on the peer.
        for (int i = 0; i < 10 && !wire->closed; ++i) {  // up to a second on
            at += 100;
            if (!wire->writes.empty()) full.written(*id, static_cast<long>(wire->writes.back().size()), at);
            full.service(at);
        }
        EXPECT_EQ(wire->all(), c.told);
        EXPECT_TRUE(wire->closed);
        EXPECT_FALSE(full.next_deadline()) << "nothing left waiting";
        EXPECT_EQ(heard, std::vector<std::string>{"1+0"}) << "a refused peer is never counted";
        EXPECT_FALSE(seated->closed);
        EXPECT_EQ(lines.text().find("Sent"), std::string::npos) << "the token is no viewer's write";
    }
}

TEST_F(HubTest, RefusedPeersWaitInBoundedNumbersAndForABoundedTime) {
    HubSettings one_seat;
    one_seat.max_viewers = 1;
    ViewerHub full(one_seat, console);
    auto seated = std::make_shared<Wire>();
    full.join("a", ViewerKind::stream, std::make_unique<FakeOutlet>(seated), now);
    std::vector<std::shared_ptr<Wire>> waiting;
    // Takes up each place for a refused peer that is still to be heard. These peers hold no seat,
    // and their number has its own bound, so a crowd at a full hub cannot pile up.
    for (std::size_t i = 0; i < one_seat.most_refusals_waiting; ++i) {
        waiting.push_back(std::make_shared<Wire>());
        EXPECT_TRUE(full.join("b", ViewerKind::stream, std::make_unique<FakeOutlet>(waiting.back()), now));
    }
    auto one_more = std::make_shared<Wire>();
    EXPECT_FALSE(full.join("c", ViewerKind::stream, std::make_unique<FakeOutlet>(one_more), now));
    EXPECT_TRUE(one_more->closed) << "beyond the bound: closed at once, as before";
    auto page = std::make_shared<Wire>();
    EXPECT_FALSE(full.join("d", ViewerKind::web, std::make_unique<FakeOutlet>(page), now));
    EXPECT_TRUE(page->closed) << "a page says no hello: closed at once";

    EXPECT_EQ(full.next_deadline(), static_cast<uint32_t>(now + one_seat.refusal_hello_ticks));
    // One tick before the deadline they are still open, and at the deadline all are closed. None
    // of them said a hello, so nothing was written to them either.
    full.service(now + one_seat.refusal_hello_ticks - 1);
    EXPECT_FALSE(waiting.front()->closed);
    full.service(now + one_seat.refusal_hello_ticks);
    for (const auto& wire : waiting) EXPECT_TRUE(wire->closed && wire->writes.empty());

    // One that is told but never takes the token is closed a while later.
    auto stuck = std::make_shared<Wire>();
    const ViewerId id = *full.join("e", ViewerKind::stream, std::make_unique<FakeOutlet>(stuck), now);
    // The reason is written from within received(), without waiting for a service round.
    full.received(id, kViewerHello, now + 200);
    EXPECT_EQ(stuck->all(), "?full ");
    full.received(id, "more", now + 300);  // ignored: it is being closed
    full.service(now + 600);
    EXPECT_FALSE(stuck->closed);
    // The time is counted again from the moment the reason was written, 200 ticks after the join.
    // A peer that said its hello late thus still has the full span to take the token.
    EXPECT_EQ(full.next_deadline(), static_cast<uint32_t>(now + 200 + one_seat.refusal_hello_ticks));
    full.service(now + 700);
    EXPECT_TRUE(stuck->closed);
    EXPECT_FALSE(seated->closed);
}

namespace {

class AdmissionTest : public ::testing::Test {
protected:
    // Small limits that differ from one another, so a test can reach one of them without running
    // into the next. The function is static because it is called while the fixture's members are
    // still being built.
    static HubSettings limits() {
        HubSettings settings;
        settings.max_viewers = 6;
        settings.max_per_address = 2;
        settings.max_waiting = 4;
        settings.max_waiting_per_address = 3;
        return settings;
    }

    std::optional<ViewerId> join(const std::string& address, ViewerKind kind = ViewerKind::stream) {
        auto wire = std::make_shared<Wire>();
        // Stored before the join, so wires.back() is the latest peer's wire whether or not it was
        // admitted.
        wires.push_back(wire);
        return hub.join(address, kind, std::make_unique<FakeOutlet>(wire), now);
    }

    CapturedConsole console;
    ViewerHub hub{limits(), console};
    uint32_t now = 1000;
    std::vector<std::shared_ptr<Wire>> wires;
};

}  // namespace

// Only a colon after the closing bracket starts a port. "[::1]" has colons but no port and stays
// whole, as does a text that is no address at all. The per-address limits depend on this, since
// two connections from one host differ in their port.
TEST(HostOf, TakesThePortOffAnAddressAsPrinted) {
    const std::pair<const char*, const char*> cases[] = {{"127.0.0.1:40112", "127.0.0.1"},
                                                         {"[::1]:40112", "[::1]"},
                                                         {"[2001:db8::7]:80", "[2001:db8::7]"},
                                                         {"[::1]", "[::1]"},
                                                         {"an unknown peer", "an unknown peer"}};
    for (const auto& [address, host] : cases) EXPECT_EQ(host_of(address), host) << address;
}

TEST_F(AdmissionTest, ViewersFromOneAddressAreCappedDesktopAndWebTogether) {
    ASSERT_TRUE(join("127.0.0.1:1"));
    ASSERT_TRUE(join("127.0.0.1:2", ViewerKind::web));
    EXPECT_EQ(hub.refusal_for("127.0.0.1:3", ViewerKind::web), JoinRefusal::per_address);
    // A page beyond its address's limit is closed at once; a TCP peer is heard
    // for its hello and told why.
    EXPECT_FALSE(join("127.0.0.1:4", ViewerKind::web));
    EXPECT_TRUE(wires.back()->closed);
    const std::optional<ViewerId> heard = join("127.0.0.1:3");
    ASSERT_TRUE(heard);
    hub.received(*heard, kViewerHello, now);
    EXPECT_EQ(wires.back()->all(), "?address ");
    // The token "?address " is 9 bytes long. Once its write is reported as ended, the refused peer
    // is closed at once.
    hub.written(*heard, 9, now);
    EXPECT_TRUE(wires.back()->closed);
    EXPECT_EQ(hub.viewer_count(), 2u) << "a refused peer never counts as a viewer";
    EXPECT_NE(console.text().find("Viewer 127.0.0.1:3 refused: 2 viewers from 127.0.0.1 already\n"), std::string::npos)
        << console.text();
    ASSERT_TRUE(join("127.0.0.2:1"));  // another address still may

    // One that leaves makes room for its address again.
    const std::optional<ViewerId> first = join("10.0.0.9:1");
    ASSERT_TRUE(first);
    ASSERT_TRUE(join("10.0.0.9:2", ViewerKind::web));
    EXPECT_EQ(hub.refusal_for("10.0.0.9:3", ViewerKind::stream), JoinRefusal::per_address);
    hub.hung_up(*first);
    EXPECT_EQ(hub.refusal_for("10.0.0.9:3", ViewerKind::stream), std::nullopt);
}

TEST_F(AdmissionTest, PeersWithoutAHelloCountAsWaitingUntilTheyAreDecided) {
    // Three stream peers from three addresses, none decided yet: with a
    // fourth waiting (a page's HTTP request), the waiting are full.
    std::vector<ViewerId> peers;
    for (const char* address : {"10.0.0.1:1", "10.0.0.2:1", "10.0.0.3:1"}) peers.push_back(join(address).value());
    std::optional<TallySlot> request = hub.wait("10.0.0.4:1");
    ASSERT_TRUE(request);
    EXPECT_EQ(hub.refusal_for("10.0.0.5:1", ViewerKind::stream), JoinRefusal::waiting_full);
    EXPECT_EQ(hub.refusal_for("10.0.0.5:1", ViewerKind::web), std::nullopt);  // a page is past waiting
    EXPECT_FALSE(hub.wait("10.0.0.5:1"));
    EXPECT_NE(console.text().find("Connection from 10.0.0.5:1 closed: 4 connections waiting already\n"),
              std::string::npos)
        << console.text();

    // A hello, the silence of an old-style peer, a request that ends: each
    // frees its place.
    hub.received(peers[0], kViewerHello, now);
    EXPECT_TRUE(hub.wait("10.0.0.6:1"));  // a slot not kept is given back at once
    // A second without a word turns the other two into old-style peers, which ends their waiting.
    // With the request given back as well, nobody is waiting any more.
    now += 1000;
    hub.service(now);
    request.reset();
    std::vector<TallySlot> held;
    for (int i = 0; i < 4; ++i) {
        std::optional<TallySlot> slot = hub.wait("10.0.1." + std::to_string(i) + ":1");
        ASSERT_TRUE(slot) << i;
        // Moving the slot has to carry the place along. If the emptied optional gave the place
        // back, the fifth connection below would be let in.
        held.push_back(std::move(*slot));
    }
    EXPECT_FALSE(hub.wait("10.0.1.9:1"));
}

TEST_F(AdmissionTest, WaitingConnectionsFromOneAddressAreCapped) {
    std::vector<TallySlot> held;
    for (int i = 0; i < 3; ++i) held.push_back(hub.wait("127.0.0.1:" + std::to_string(i)).value());
    EXPECT_FALSE(hub.wait("127.0.0.1:9"));
    EXPECT_NE(console.text().find("Connection from 127.0.0.1:9 closed: 3 connections from 127.0.0.1 waiting already\n"),
              std::string::npos)
        << console.text();
    // A stream peer also has to wait for its hello after joining, so it is measured against the
    // same limit as the waiting requests. A seat would still be free for it.
    EXPECT_EQ(hub.refusal_for("127.0.0.1:10", ViewerKind::stream), JoinRefusal::waiting_per_address);
    EXPECT_TRUE(hub.wait("127.0.0.2:1"));
    // Destroying a slot gives its place back, without any call to the hub.
    held.pop_back();
    EXPECT_TRUE(hub.wait("127.0.0.1:11"));
}

TEST_F(AdmissionTest, AFullHubSaysSoBeforeAnyOtherReason) {
    for (int i = 0; i < 6; ++i) {
        const std::optional<ViewerId> id = join("10.1.0." + std::to_string(i) + ":1");
        ASSERT_TRUE(id);
        // Each peer must say hello before the next joins. Otherwise the four waiting places would
        // be full at the fifth, and the test would not get to six viewers.
        hub.received(*id, kViewerHello, now);
    }
    EXPECT_EQ(hub.refusal_for("10.1.0.0:2", ViewerKind::stream), JoinRefusal::full);
    EXPECT_FALSE(join("10.9.0.0:1", ViewerKind::web));
    EXPECT_NE(console.text().find("Viewer 10.9.0.0:1 refused: 6 viewers already\n"), std::string::npos);
    const std::optional<ViewerId> heard = join("10.1.0.0:2");
    ASSERT_TRUE(heard);
    hub.received(*heard, kViewerHello, now);
    EXPECT_EQ(wires.back()->all(), "?full ") << "full comes before the address's own limit";
}

// A crowd where most viewers have a write in flight that never ends, one
// keeps up and a few are gone: a round costs the viewers it can feed, not the
// crowd.
TEST_F(HubTest, AServiceVisitsOnlyTheViewersThatHaveSomethingDue) {
    std::vector<Joined> crowd;
    std::vector<std::string> addresses;  // one each: no address reaches its own limit
    for (std::size_t i = 0; i < HubSettings{}.max_viewers; ++i)
        addresses.push_back("10.0.0." + std::to_string(i) + ":40000");
    for (const std::string& address : addresses) crowd.push_back(join_with_hello(address.c_str()));
    // Nothing has been published, so this round leaves no write in flight, and each viewer is free
    // to start one at the first state.
    hub.service(now);
    EXPECT_EQ(hub.visited_by_last_service(), crowd.size()) << "every new viewer is due once, for its catch-up";
    for (const Joined& gone : {crowd[10], crowd[11]}) hub.hung_up(gone.id);

    hub.publish(state(1, {{5, 5}}));
    hub.service(now);  // every one left starts a write; only the first will ever end
    EXPECT_EQ(hub.visited_by_last_service(), crowd.size() - 2);
    const Joined& lively = crowd[0];

    // The rounds build on one another. After the third the lively viewer has a write in flight,
    // which is why the state of the fourth visits nobody and goes out only when the fifth reports
    // that write as ended.
    const struct {
        const char* what;
        bool publish;
        bool acknowledge;
        std::size_t visited;
    } rounds[] = {
        {"a write ended, nothing new: the one whose write ended", false, true, 1},
        {"nothing happened", false, false, 0},
        {"a state, and the lively viewer waits for it", true, false, 1},
        {"a state while its write is in flight: nobody", true, false, 0},
        {"its write ended: the one, with the state it missed", false, true, 1},
    };
    for (const auto& round : rounds) {
        if (round.publish) hub.publish(state(2, {{6, 6}}));
        if (round.acknowledge) hub.written(lively.id, static_cast<long>(lively.wire->writes.back().size()), now);
        hub.service(now);
        EXPECT_EQ(hub.visited_by_last_service(), round.visited) << round.what;
    }
    // One message comes from state 1 and one each from the two rounds that publish.
    EXPECT_EQ(read_written(lively.wire->all()).messages, 3) << "every state, none twice";
    for (std::size_t i = 1; i < crowd.size(); ++i) {
        if (i == 10 || i == 11) continue;
        EXPECT_EQ(crowd[i].wire->writes.size(), 1u) << "one write in flight, and nothing more until it ends";
    }
}

// Viewers that read at different paces get the states in writes of their own
// sizes, but the same bytes in the end, byte for byte what each state and its
// dots encode to.
TEST_F(HubTest, ViewersAtDifferentPacesGetTheSameBytes) {
    hub.publish(state(0, {{1, 1}}));
    std::vector<Joined> viewers;
    for (int i = 0; i < 4; ++i) viewers.push_back(join_with_hello());
    std::vector<std::size_t> acknowledged(viewers.size(), 0);
    // Reports a viewer's write as ended only if there is a new one since the last report, and says
    // whether it did. The count it keeps stops one write from being acknowledged twice.
    auto take_writes = [&](std::size_t i) {
        if (viewers[i].wire->writes.size() == acknowledged[i]) return false;
        hub.written(viewers[i].id, static_cast<long>(viewers[i].wire->writes.back().size()), now);
        acknowledged[i] = viewers[i].wire->writes.size();
        return true;
    };
    hub.service(now);
    std::vector<std::size_t> live_from;  // where each viewer's catch-up ends
    for (std::size_t i = 0; i < viewers.size(); ++i) {
        // The catch-up is not part of the comparison, so its length is noted before live states
        // are added and cut off at the end.
        live_from.push_back(viewers[i].wire->all().size());
        take_writes(i);
    }

    std::string expected;
    for (int k = 1; k <= 300; ++k) {
        std::vector<CanvasPoint> dots;
        // State k paints k % 4 dots, so some states carry none and others up to three: k = 3 gives
        // (3,0), (3,-1000000) and (3,-2000000). Messages and dots thus have many lengths, and a
        // cut in the wrong place would show.
        for (int d = 0; d < k % 4; ++d) dots.push_back({k, -d * 1000000});
        expected += state(k).exact_text;
        for (const CanvasPoint& dot : dots) expected += format_dot_token(dot);
        hub.publish(state(k, dots));
        hub.service(now);
        // Viewer i takes its write at every (i + 1)-th state.
        for (std::size_t i = 0; i < viewers.size(); ++i)
            if (k % (i + 1) == 0) take_writes(i);
    }
    for (bool more = true; more;) {
        more = false;
        // The call stands to the left of || on purpose. With more first, the rest of the viewers
        // would be skipped in a round as soon as one had taken a write.
        for (std::size_t i = 0; i < viewers.size(); ++i) more = take_writes(i) || more;
        hub.service(now);
    }
    // Viewer 0 acknowledges after each state and gets a write for each. Viewer 3 acknowledges at
    // every fourth, so after state 1 it gets states 2 to 5 in one write, then 6 to 9.
    EXPECT_GT(viewers[0].wire->writes.size(), viewers[3].wire->writes.size()) << "paces differ";
    for (std::size_t i = 0; i < viewers.size(); ++i)
        EXPECT_EQ(viewers[i].wire->all().substr(live_from[i]), expected) << "viewer " << i;
}
