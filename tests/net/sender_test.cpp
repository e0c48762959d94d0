#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/sender.h"
#include "tests/support/viewer_stream_reader.h"
#include "wire/joint_state_message.h"

namespace {

Arm arm_with_joint_1(double degrees) {
    Arm arm = make_start_arm();
    arm.links[1].params.angle = degrees;
    return arm;
}

// The window's side of the link and the network thread's passes, run by hand
// with a clock the test sets, for the one client of the single-client mode,
// which has said nothing (an old-style peer).
struct LinkFixture {
    uint32_t now = 0;
    CapturedConsole console;
    ServerLink link{console, [this] { return now; }, {}, nullptr, 0};
    ViewerHub hub{single_client(), console};
    std::shared_ptr<Wire> written = std::make_shared<Wire>();
    ViewerId peer = 0;
    PaintTrail trail;

    static HubSettings single_client() {
        HubSettings settings;
        settings.max_viewers = 1;
        settings.keep_failed_viewers = true;
        settings.announce_viewers = false;
        return settings;
    }

    LinkFixture() {
        peer = *hub.join("peer", ViewerKind::stream, std::make_unique<FakeOutlet>(written), now);
        hub.service(now + 500);  // silent: an old-style peer from now on
    }

    void queue(double joint_1, bool delayed) {
        queue_joint_state(link, arm_with_joint_1(joint_1), trail, false, delayed);
    }

    // One pass of the network thread at the given tick; returns what it wrote.
    std::string pass_at(uint32_t tick) {
        now = tick;
        const std::size_t before = written->writes.size();
        publish_due_states(link.queue, link.clock, hub);
        hub.service(now);
        std::string out;
        for (std::size_t i = before; i < written->writes.size(); ++i) {
            out += written->writes[i];
            hub.written(peer, static_cast<long>(written->writes[i].size()), now);
        }
        return out;
    }
};

}  // namespace

TEST(Sender, QueueingEchoesTheMessageWithoutLineEnd) {
    LinkFixture f;
    queue_joint_state(f.link, arm_with_joint_1(91), f.trail, true, false);
    EXPECT_EQ(f.console.text(), "0 91 0 0 1 ");
}

TEST(Sender, QueueingWakesTheNetworkThreadOncePerState) {
    LinkFixture f;
    int wakes = 0;
    f.link.wake = [&wakes] { ++wakes; };
    f.queue(91, false);
    f.queue(92, true);
    EXPECT_EQ(wakes, 2);
}

TEST(Sender, OneMessagePerPassInQueueOrder) {
    LinkFixture f;
    f.now = 1000;
    f.queue(91, false);
    f.queue(92, false);
    f.queue(92, false);  // equal to the previous one: still its own message
    f.console.clear();

    EXPECT_EQ(f.pass_at(1000), "0 91 0 0 0 ");
    EXPECT_EQ(f.pass_at(1010), "") << "one message per pass of at least 10 ms (the ticks truncate)";
    EXPECT_EQ(f.pass_at(1011), "0 92 0 0 0 ");
    EXPECT_EQ(f.pass_at(1022), "0 92 0 0 0 ");
    EXPECT_EQ(f.pass_at(1033), "");
    EXPECT_EQ(f.console.text(), "Sent 11 bytes\nSent 11 bytes\nSent 11 bytes\n");
}

TEST(Sender, DelayedMessageWaitsTwoThousandTicks) {
    LinkFixture f;
    f.now = 5000;
    f.queue(91, false);
    EXPECT_EQ(f.pass_at(5000), "0 91 0 0 0 ");

    f.now = 5000;
    f.queue(92, true);
    EXPECT_EQ(f.pass_at(5000), "");
    EXPECT_EQ(f.pass_at(6999), "");
    EXPECT_EQ(f.pass_at(7000), "0 92 0 0 0 ");
}

TEST(Sender, DelayedMessageHoldsBackLaterOnes) {
    LinkFixture f;
    f.now = 1000;
    f.queue(91, true);  // A: due at 3000
    f.now = 1500;
    f.queue(92, false);  // B: due at 1500, but behind A

    EXPECT_EQ(f.pass_at(1500), "");
    EXPECT_EQ(f.pass_at(2999), "");
    EXPECT_EQ(f.pass_at(3000), "0 91 0 0 0 ");
    EXPECT_EQ(f.pass_at(3011), "0 92 0 0 0 ");
}

TEST(Sender, ReleaseTicksAcrossTheClockWrap) {
    LinkFixture f;
    f.now = 0xFFFFFF00u;  // 256 ticks before the 32-bit clock wraps
    f.queue(91, true);    // due 2000 ticks later: at 1744 after the wrap
    EXPECT_EQ(f.pass_at(0xFFFFFF00u), "");
    EXPECT_EQ(f.pass_at(0xFFFFFFFFu), "");
    EXPECT_EQ(f.pass_at(0), "");
    EXPECT_EQ(f.pass_at(1743), "");
    EXPECT_EQ(f.pass_at(1744), "0 91 0 0 0 ");

    f.now = 0xFFFFFFF0u;  // due just before the wrap, first pass just after it
    f.queue(92, false);
    EXPECT_EQ(f.pass_at(5), "0 92 0 0 0 ");

    f.now = 0x7FFFFFF0u;  // the middle of the count is no wrap at all
    f.queue(93, true);
    EXPECT_EQ(f.pass_at(0x7FFFFFF0u + 1999), "");
    EXPECT_EQ(f.pass_at(0x7FFFFFF0u + 2000), "0 93 0 0 0 ");
}

TEST(Sender, TheExactFormCarriesTheDotsTheMovePaintedAndOnlyDotsThatExist) {
    LinkFixture f;
    Arm arm = arm_with_joint_1(91);
    forward_kinematics(arm);
    const CanvasPoint tip_dot = dot_at(arm.tip().x, arm.tip().y);

    // The brush is down but the tip's dot is not painted (a refused jog right
    // after Paint): the exact form says 0, so no viewer paints it.
    queue_joint_state(f.link, arm, f.trail, true, false);
    f.trail.add({1, 2});
    f.trail.add(tip_dot);
    queue_joint_state(f.link, arm, f.trail, true, false);
    queue_joint_state(f.link, arm, f.trail, true, false);  // nothing new

    std::vector<QueuedMessage> queued;
    while (std::optional<QueuedMessage> m = take_due_message(f.link.queue, f.link.clock)) queued.push_back(*m);
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(std::string(queued[0].text.begin(), queued[0].text.end()), "0 91 0 0 1 ") << "old form unchanged";
    EXPECT_EQ(queued[0].exact_text, "0 91 0 0 0 ");
    EXPECT_EQ(queued[1].exact_text, "0 91 0 0 1 ");
    EXPECT_TRUE(queued[0].new_dots.empty());
    EXPECT_EQ(queued[1].new_dots, (std::vector<CanvasPoint>{{1, 2}, tip_dot}));
    EXPECT_TRUE(queued[2].new_dots.empty());
}

TEST(Sender, AClearEmptiesTheTrailAtOnceButReachesViewersAfterTheStatesQueuedBeforeIt) {
    uint32_t now = 1000;
    CapturedConsole console;
    int wakes = 0;
    ServerLink link{console, [&now] { return now; }, {}, [&wakes] { ++wakes; }, 0};
    ViewerHub hub(HubSettings{}, console);
    auto wire = std::make_shared<Wire>();
    const ViewerId viewer = *hub.join("v", ViewerKind::stream, std::make_unique<FakeOutlet>(wire), now);
    hub.received(viewer, kViewerHello, now);
    PaintTrail trail;
    auto pass = [&] {
        publish_due_states(link.queue, link.clock, hub);
        hub.service(now);
        if (!wire->writes.empty()) hub.written(viewer, static_cast<long>(wire->writes.back().size()), now);
    };

    trail.add({10, 10});
    queue_joint_state(link, arm_with_joint_1(91), trail, true, true);  // with Delay: due at 3000
    queue_clear(link, trail, false);                                   // due at once, but behind it
    EXPECT_EQ(trail.size(), 0u) << "the window's picture is cleared at once";
    EXPECT_EQ(wakes, 2);
    trail.add({20, 20});
    queue_joint_state(link, arm_with_joint_1(92), trail, true, false);
    pass();
    EXPECT_EQ(wire->all(), "") << "nothing overtakes the delayed move";
    now = 3000;
    pass();
    const ReadPicture read = read_new_stream(wire->all());
    EXPECT_EQ(read.clears, 1);
    EXPECT_EQ(read.dots, (std::vector<CanvasPoint>{{20, 20}})) << "only the dot painted after the clear";
    EXPECT_EQ(read.messages, 2);
    EXPECT_LT(wire->all().find("@10,10 "), wire->all().find("#clear ")) << wire->all();
    EXPECT_LT(wire->all().find("#clear "), wire->all().find("@20,20 ")) << wire->all();
    EXPECT_EQ(hub.picture(), read.dots);
}
