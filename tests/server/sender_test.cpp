#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/net.h"
#include "server/sender.h"
#include "tests/support/loopback.h"
#include "wire/joint_state_message.h"

namespace {

Arm arm_with_joint_1(double degrees) {
    Arm arm = make_start_arm();
    arm.links[1].params.angle = degrees;
    return arm;
}

// A link whose clock the test sets and whose sends go into a socket pair.
struct LinkFixture {
    std::atomic<uint32_t> now{0};
    SocketPair sockets;
    CapturedConsole console;
    ServerLink link{console,
                    [this] { return now.load(); },
                    [this](const char* bytes, int count) { return send_bytes(sockets.fd[0], bytes, count); },
                    {}};

    void queue(double joint_1, bool delayed) { queue_joint_state(link, arm_with_joint_1(joint_1), false, delayed); }
    std::string received() { return read_available(sockets.fd[1]); }

    // Runs one pass at the given tick; returns what reached the client.
    std::string pass_at(uint32_t tick) {
        now = tick;
        sender_pass(link);
        return received();
    }
};

}  // namespace

TEST(Sender, QueueingEchoesTheMessageWithoutLineEnd) {
    LinkFixture f;
    queue_joint_state(f.link, arm_with_joint_1(91), true, false);
    EXPECT_EQ(f.console.text(), "0 91 0 0 1 ");
}

TEST(Sender, OneMessagePerPassInQueueOrder) {
    LinkFixture f;
    f.queue(91, false);
    f.queue(92, false);
    f.queue(92, false);  // equal to the previous one: still its own message
    f.console.clear();

    EXPECT_EQ(f.pass_at(0), "0 91 0 0 0 ");
    EXPECT_EQ(f.pass_at(0), "0 92 0 0 0 ");
    EXPECT_EQ(f.pass_at(0), "0 92 0 0 0 ");
    EXPECT_EQ(f.pass_at(0), "");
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
    EXPECT_EQ(f.pass_at(3000), "0 92 0 0 0 ");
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

TEST(Sender, SendToAClosedPeerIsReportedAndDropped) {
    LinkFixture f;
    f.sockets.close_peer();
    f.queue(91, false);
    f.queue(92, false);
    f.console.clear();

    // Without MSG_NOSIGNAL the first send would raise SIGPIPE and end the test.
    EXPECT_TRUE(sender_pass(f.link));
    EXPECT_TRUE(sender_pass(f.link));
    EXPECT_FALSE(sender_pass(f.link));  // nothing is sent again
    EXPECT_EQ(f.console.text(), "Sent -1 bytes\nSent -1 bytes\n");
}

TEST(Sender, QueueingWhileTheSenderRunsKeepsOrder) {
    LinkFixture f;
    constexpr int kMessages = 300;
    std::string expected;
    for (int i = 0; i < kMessages; ++i) expected += format_joint_state(arm_with_joint_1(i), false);

    // The client reads as the messages come, so that sends never block.
    std::string got;
    std::thread client([&] {
        while (got.size() < expected.size()) {
            const std::string more = read_available(f.sockets.fd[1], 5000);
            if (more.empty()) return;
            got += more;
        }
    });
    std::atomic<bool> queued_all{false};
    std::thread sender([&] {
        while (!queued_all || sender_pass(f.link)) sender_pass(f.link);
    });
    for (int i = 0; i < kMessages; ++i) queue_joint_state(f.link, arm_with_joint_1(i), false, false);
    queued_all = true;
    sender.join();
    client.join();
    EXPECT_EQ(got, expected);
}

TEST(Sender, DetachedSenderThreadDeliversInOrder) {
    // The sender never stops; like the program, the test leaves its link to
    // the end of the process.
    auto* f = new LinkFixture;
    start_sender_thread(f->link);
    f->queue(91, false);
    f->queue(92, false);
    f->queue(93, false);

    std::string got;
    while (got.size() < 33) {
        const std::string more = read_available(f->sockets.fd[1], 5000);
        if (more.empty()) break;
        got += more;
    }
    EXPECT_EQ(got, "0 91 0 0 0 0 92 0 0 0 0 93 0 0 0 ");
}
