// A clear of the picture as the hub hands it on: at its place among the
// states, to the viewers that read it, and in every catch-up after it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hub/viewer_hub.h"
#include "tests/support/viewer_stream_reader.h"
#include "wire/viewer_stream.h"

namespace {

// Gives one move in both encodings: state(1) has the legacy text "0 1 0 0 0 " and the exact text
// "0 1.5 0 0 1 ". The bytes on a wire thus tell which state was sent and in which encoding.
HubState state(int k, std::vector<CanvasPoint> dots = {}) {
    return {"0 " + std::to_string(k) + " 0 0 0 ", "0 " + std::to_string(k) + ".5 0 0 1 ", std::move(dots)};
}

// Only the flag is set. A clear carries no pose, so the last pose published stays the current one.
HubState clear() {
    HubState cleared;
    cleared.clear = true;
    return cleared;
}

std::vector<CanvasPoint> row(int first, int count) {
    std::vector<CanvasPoint> dots;
    for (int i = 0; i < count; ++i) dots.push_back({first + i, 200});
    return dots;
}

// The wire is shared with the FakeOutlet handed to the hub, so the test can read what was written
// whatever becomes of the outlet. The acknowledged field counts the writes already reported as
// ended.
struct Viewer {
    ViewerId id = 0;
    std::shared_ptr<Wire> wire = std::make_shared<Wire>();
    std::size_t acknowledged = 0;
};

class HubClear : public ::testing::Test {
protected:
    HubClear() : hub(HubSettings{}, console) {}

    // A null hello leaves the peer silent. The call to value() throws if the hub refuses the join,
    // so a test cannot go on with a viewer that was not admitted.
    Viewer join(const char* hello) {
        Viewer viewer;
        viewer.id = hub.join("127.0.0.1:1", ViewerKind::stream, std::make_unique<FakeOutlet>(viewer.wire), now).value();
        if (hello) hub.received(viewer.id, hello, now);
        return viewer;
    }

    Viewer join_page() {
        Viewer viewer;
        viewer.id = hub.join("127.0.0.1:2", ViewerKind::web, std::make_unique<FakeOutlet>(viewer.wire), now).value();
        return viewer;
    }

    // The viewer takes every write the hub has for it.
    void drain(Viewer& viewer) {
        // A viewer has one write in flight at a time, so a round reports at most one. The loop
        // ends at the first round that brings no new write, and its bound turns a hub that never
        // settles into a failure instead of a hang.
        for (int round = 0; round < 10000; ++round) {
            hub.service(now);
            now += 11;
            if (viewer.wire->writes.size() == viewer.acknowledged) return;
            hub.written(viewer.id, static_cast<long>(viewer.wire->writes.back().size()), now);
            viewer.acknowledged = viewer.wire->writes.size();
        }
        FAIL() << "the viewer never caught up";
    }

    uint32_t now = 1000;
    // Must stay above the hub: members are built in this order, and the hub's constructor is
    // handed the console.
    CapturedConsole console;
    ViewerHub hub;
};

}  // namespace

// The first drain takes the viewer past its catch-up, so the three publishes reach it live. Live
// means the full history in order: the dots of state 1 are still sent, and the reader drops them
// when it meets #clear.
TEST_F(HubClear, ALiveViewerGetsTheClearBetweenTheStatesBeforeAndAfterIt) {
    Viewer viewer = join(kViewerHello.data());
    drain(viewer);
    hub.publish(state(1, row(10, 3)));
    hub.publish(clear());
    hub.publish(state(2, row(50, 2)));
    drain(viewer);
    EXPECT_EQ(viewer.wire->all(),
              state(1).exact_text + "@10,200 @11,200 @12,200 #clear " + state(2).exact_text + "@50,200 @51,200 ");
    const ReadPicture read = read_new_stream(viewer.wire->all());
    EXPECT_EQ(read.dots, row(50, 2));
    EXPECT_EQ(read.dots, hub.picture());
}

TEST_F(HubClear, LateJoinersAndPagesCatchUpWithOnlyTheDotsPaintedSince) {
    hub.publish(state(1, row(10, 30)));
    hub.publish(clear());
    hub.publish(state(2, row(100, 4)));
    hub.publish(clear());
    hub.publish(state(3, row(200, 5)));
    EXPECT_EQ(hub.picture(), row(200, 5));
    // All three have joined before the loop body first runs. Of the 39 dots published, only the
    // last 5 are left in the picture, so even the version-3 viewer ends up right without being
    // told of a clear.
    for (Viewer viewer : {join(kViewerHello.data()), join_page(), join("tintlimb hello 3\n")}) {
        drain(viewer);
        const std::string all = viewer.wire->all();
        EXPECT_EQ(all.find('#'), std::string::npos) << "a fresh picture needs no clear";
        const ReadPicture read = read_new_stream(all);
        EXPECT_EQ(read.dots, row(200, 5));
        EXPECT_EQ(read.pose, state(3).exact_text);
    }
    // A clear as the last thing published: the catch-up is the pose alone.
    hub.publish(clear());
    Viewer last = join(kViewerHello.data());
    drain(last);
    EXPECT_EQ(last.wire->all(), state(3).exact_text);
}

TEST_F(HubClear, OlderViewersGetTheStreamTheyGotBeforeAndKeepTheirDots) {
    // The same session with the clear and without it: a version-3 viewer and
    // an old-style peer see the very same bytes in the very same writes.
    std::vector<std::vector<std::string>> seen;
    // The run without the clear comes first, so its two wires are seen[0] and seen[1], and the run
    // with it fills seen[2] and seen[3].
    for (bool with_clear : {false, true}) {
        CapturedConsole quiet;
        HubSettings tight;
        tight.write_limit = 100;  // two states per write at most: how they are cut into writes shows
        ViewerHub other(tight, quiet);
        auto v3 = std::make_shared<Wire>();
        auto silent = std::make_shared<Wire>();
        const ViewerId v3_id = other.join("a", ViewerKind::stream, std::make_unique<FakeOutlet>(v3), 0).value();
        const ViewerId silent_id = other.join("b", ViewerKind::stream, std::make_unique<FakeOutlet>(silent), 0).value();
        other.received(v3_id, "tintlimb hello 3\n", 0);
        // This makes 75 steps of 20 ms. The silent peer is taken for an old-style one after 500
        // ms, so the clear before state 30, at 580 ms, falls while both peers are being sent
        // messages.
        for (uint32_t t = 0, k = 1; t < 1500; t += 20, ++k) {
            if (with_clear && k == 30) other.publish(clear());
            for (int twice = 0; twice < 3; ++twice)
                other.publish(state(static_cast<int>(k), row(static_cast<int>(k) * 3 + twice, 2)));
            other.service(t);
            for (const auto& [id, wire] : {std::pair{v3_id, v3}, std::pair{silent_id, silent}})
                if (!wire->writes.empty()) other.written(id, static_cast<long>(wire->writes.back().size()), t);
        }
        seen.push_back(v3->writes);
        seen.push_back(silent->writes);
    }
    EXPECT_EQ(seen[0], seen[2]) << "version 3: byte for byte, write for write";
    EXPECT_EQ(seen[1], seen[3]) << "old-style: byte for byte, write for write";
    EXPECT_FALSE(seen[1].empty());
    ASSERT_FALSE(seen[2].empty());
    // At k = 75 a state takes 13 bytes of message and 18 of dots. The three states of one step
    // make 93 bytes, and a fourth would go past the limit of 100.
    EXPECT_EQ(read_new_stream(seen[2].back()).messages, 3) << "the writes are full: their cut would show a change";
}

TEST(HubClearDelay, AViewerBehindTheLogIsClearedBeforeItsCatchUp) {
    CapturedConsole console;
    HubSettings settings;
    settings.log_budget = 2048;  // a stall soon goes beyond the log
    ViewerHub hub(settings, console);
    std::vector<std::shared_ptr<Wire>> wires;
    std::vector<ViewerId> ids;
    for (const char* hello : {"tintlimb hello 4\n", "tintlimb hello 3\n"}) {
        wires.push_back(std::make_shared<Wire>());
        ids.push_back(hub.join("a", ViewerKind::stream, std::make_unique<FakeOutlet>(wires.back()), 0).value());
        hub.received(ids.back(), hello, 0);
    }
    hub.publish(state(0, row(0, 20)));
    hub.service(1);  // both have a write in flight, holding the first dots, and stall
    for (int k = 1; k < 300; ++k) hub.publish(state(k, {{k, 300}}));
    hub.publish(clear());
    // The exact texts of these states alone take 300 times 14 bytes, or 4200, against a budget of
    // 2048. The clear itself has therefore left the log, and the viewers have to be caught up from
    // the picture.
    for (int k = 300; k < 600; ++k) hub.publish(state(k, {{k, 400}}));
    hub.service(2);
    EXPECT_EQ(hub.stale_dots(), 0u) << "no viewer is behind the clear within the log: its dots are freed";

    for (std::size_t v = 0; v < wires.size(); ++v) {
        for (uint32_t t = 3; t < 1000; ++t) {
            const std::size_t before = wires[v]->writes.size();
            hub.written(ids[v], static_cast<long>(wires[v]->writes.back().size()), t);
            hub.service(t);
            if (wires[v]->writes.size() == before) break;
        }
    }
    const ReadPicture v4 = read_new_stream(wires[0]->all());
    // The clear has to be sent because this viewer still shows the 20 dots of state 0. After it
    // come the 300 dots of states 300 to 599.
    EXPECT_EQ(v4.clears, 1);
    EXPECT_EQ(v4.dots, hub.picture()) << "only the dots painted since the clear";
    EXPECT_EQ(v4.pose, state(599).exact_text);
    const std::string v3_text = wires[1]->all();
    EXPECT_EQ(v3_text.find('#'), std::string::npos);
    const ReadPicture v3 = read_new_stream(v3_text);
    // That is 20 + 300 dots. Those of states 1 to 299 were erased before the catch-up began and
    // are not sent, even to a viewer that cannot be told of the clear.
    EXPECT_EQ(v3.dots.size(), 20u + hub.picture().size()) << "it keeps the dots it had and gets those since";
    EXPECT_EQ(v3.pose, state(599).exact_text);
}

TEST(HubClearDelay, DotsBeforeAClearStayOnlyAsLongAsAViewerIsBehindThem) {
    CapturedConsole console;
    ViewerHub hub(HubSettings{}, console);
    auto wire = std::make_shared<Wire>();
    const ViewerId id = hub.join("a", ViewerKind::stream, std::make_unique<FakeOutlet>(wire), 0).value();
    hub.received(id, kViewerHello, 0);
    hub.service(0);
    hub.written(id, 0, 0);
    hub.publish(state(1, row(0, 50)));
    hub.service(1);  // in flight: the viewer has state 1
    hub.publish(state(2, row(100, 50)));
    hub.publish(clear());
    hub.publish(state(3, row(300, 5)));
    hub.service(2);
    // The 50 dots of state 1 are not counted, as they are already in the write in flight. The
    // picture drops erased dots at once; the stale ones are held apart from it for the viewer's
    // sake.
    EXPECT_EQ(hub.stale_dots(), 50u) << "state 2's dots, which the viewer still needs";
    EXPECT_EQ(hub.picture(), row(300, 5));
    hub.written(id, static_cast<long>(wire->writes.back().size()), 3);
    hub.service(3);
    // The viewer is still within the log, so it gets the full sequence in one write, erased dots
    // included, and not a catch-up from the picture.
    EXPECT_EQ(
        wire->writes.back(),
        state(2).exact_text +
            [] {
                std::string dots;
                for (CanvasPoint dot : row(100, 50)) append_dot_token(dots, dot);
                return dots;
            }() +
            "#clear " + state(3).exact_text + "@300,200 @301,200 @302,200 @303,200 @304,200 ");
    hub.written(id, static_cast<long>(wire->writes.back().size()), 4);
    hub.service(4);
    EXPECT_EQ(hub.stale_dots(), 0u);
}

TEST_F(HubClear, AClearDuringACatchUpRestartsItFromTheClearedPicture) {
    HubSettings tight;
    tight.write_limit = 1000;  // the catch-up takes several writes
    ViewerHub small(tight, console);
    // The tokens of these dots take 10 * 7 + 90 * 8 + 100 * 9 = 1690 bytes. One write of 1000
    // cannot hold them, so the clear arrives in the middle of the catch-up.
    small.publish(state(1, row(0, 200)));
    auto wire = std::make_shared<Wire>();
    const ViewerId id = small.join("a", ViewerKind::web, std::make_unique<FakeOutlet>(wire), 0).value();
    small.service(0);
    ASSERT_EQ(wire->writes.size(), 1u);
    small.publish(clear());
    small.publish(state(2, row(500, 3)));
    for (uint32_t t = 1; t < 100; ++t) {
        const std::size_t before = wire->writes.size();
        small.written(id, static_cast<long>(wire->writes.back().size()), t);
        small.service(t);
        if (wire->writes.size() == before) break;
    }
    const ReadPicture read = read_new_stream(wire->all());
    // A fresh viewer needs no clear, but this one has already been sent part of the old row, which
    // must go before the three new dots are drawn.
    EXPECT_EQ(read.clears, 1);
    EXPECT_EQ(read.dots, row(500, 3));
    EXPECT_EQ(read.pose, state(2).exact_text);
}
