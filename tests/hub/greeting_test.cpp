/*
 * Drives a Greeting with byte strings and tick numbers passed in by hand, so no socket or real
 * clock is needed. A stream peer starts undecided; received() moves it to the new stream at a
 * whole hello or reports it closed, and tick() turns a silent one old-style or reports a begun
 * hello as late. A page skips all this and starts on the new stream. Once a peer is decided, there
 * is no deadline left.
 */
#include "hub/greeting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/hello_reader.h"

namespace {

using Outcome = Greeting::Heard::Outcome;

const HubSettings kSettings{};

}  // namespace

// A TCP peer's bytes, piece by piece, before anything was sent to it.
TEST(Greeting, AStreamPeerIsTakenAtItsHelloOrClosedForAnythingElse) {
    // A hello is judged at its line feed, so the first piece of the last case only waits; the 300
    // bytes after it, still without a line feed, are too many. Words after the version are
    // allowed, and a version above 4 is passed on as it is.
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        Outcome outcome;  // after the last piece; the others leave it waiting
        int version;
        std::string why;
    } cases[] = {
        {"a hello", {"tintlimb hello 4\n"}, Outcome::said_hello, 4, ""},
        {"in pieces", {"tintlimb hel", "lo 3\n"}, Outcome::said_hello, 3, ""},
        {"a later version with more words", {"tintlimb hello 9 colour\n"}, Outcome::said_hello, 9, ""},
        {"garbage", {"GET / HTTP/1.1\r\n"}, Outcome::closed, 0, "sent something that is not a hello"},
        {"too long",
         {"tintlimb hello 4 ", std::string(300, 'x')},
         Outcome::closed,
         0,
         "sent something that is not a hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Greeting greeting(ViewerKind::stream, 100);
        EXPECT_EQ(greeting.stage(), Greeting::Stage::undecided);
        Greeting::Heard heard;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            // The false says that nothing has been sent to this peer yet. The clock moves by one
            // tick a piece, so that no time limit comes into play.
            heard = greeting.received(c.pieces[i], false, kSettings, 100 + static_cast<uint32_t>(i));
            if (i + 1 < c.pieces.size()) {
                EXPECT_EQ(heard.outcome, Outcome::waiting) << i;
            }
        }
        EXPECT_EQ(heard.outcome, c.outcome);
        if (c.outcome == Outcome::said_hello) {
            EXPECT_EQ(heard.version, c.version);
            EXPECT_EQ(greeting.stage(), Greeting::Stage::new_stream);
            // Compared with an empty string's capacity and not with 0, since a std::string may
            // have room built in even when it holds nothing.
            EXPECT_EQ(greeting.bytes_held(), std::string().capacity()) << "the hello's bytes are given back";
            EXPECT_EQ(greeting.deadline(kSettings), std::nullopt);
        } else {
            EXPECT_EQ(heard.why, c.why);
        }
    }
}

TEST(Greeting, WhoMayNotSendAnyMore) {
    Greeting page(ViewerKind::web, 0);
    EXPECT_EQ(page.stage(), Greeting::Stage::new_stream) << "a page reads the new stream from the start";
    EXPECT_EQ(page.received("x", false, kSettings, 1).why, std::string("a page may not send anything"));

    Greeting greeted(ViewerKind::stream, 0);
    // The hello has to be accepted first; the same byte sent before it would be judged as part of
    // a hello.
    ASSERT_EQ(greeted.received("tintlimb hello 4\n", false, kSettings, 1).outcome, Outcome::said_hello);
    EXPECT_EQ(greeted.received("x", false, kSettings, 2).why, std::string("sent bytes after its hello"));

    // Taken for old-style: a hello is still heard until it has been sent something.
    for (const bool sent_anything : {false, true}) {
        SCOPED_TRACE(sent_anything);
        Greeting silent(ViewerKind::stream, 0);
        // Having joined at 0, the peer has been silent for exactly the allowed time and becomes
        // old-style.
        ASSERT_EQ(silent.tick(kSettings.silent_peer_ticks, kSettings), Greeting::Timeout::silent);
        const Greeting::Heard heard = silent.received("tintlimb hello 2\n", sent_anything, kSettings, 600);
        if (sent_anything) {
            EXPECT_EQ(heard.why, std::string("sent bytes after it was taken for an old-style peer"));
        } else {
            EXPECT_EQ(heard.outcome, Outcome::said_hello);
            EXPECT_EQ(heard.version, 2);
        }
    }
}

// The two clocks of an undecided peer, also across the clock's wrap: silence
// makes it old-style, and a begun hello must end in time.
TEST(Greeting, ASilentPeerTurnsOldStyleAndABegunHelloRunsOut) {
    // The second start lies 256 ticks before the 32-bit clock wraps: 300 ticks later it reads 44,
    // less than the joining time. Comparing the two readings directly would go wrong there.
    for (const uint32_t joined : {1000u, 0xFFFFFF00u}) {
        SCOPED_TRACE(joined);
        Greeting silent(ViewerKind::stream, joined);
        EXPECT_EQ(silent.deadline(kSettings), joined + kSettings.silent_peer_ticks);
        // One tick early nothing happens; the limit itself already counts as run out.
        EXPECT_EQ(silent.tick(joined + kSettings.silent_peer_ticks - 1, kSettings), Greeting::Timeout::none);
        EXPECT_EQ(silent.tick(joined + kSettings.silent_peer_ticks, kSettings), Greeting::Timeout::silent);
        EXPECT_EQ(silent.stage(), Greeting::Stage::old_style);
        EXPECT_EQ(silent.tick(joined + 100000, kSettings), Greeting::Timeout::none) << "decided once";
        EXPECT_EQ(silent.deadline(kSettings), std::nullopt);

        Greeting slow(ViewerKind::stream, joined);
        const uint32_t began = joined + 300;
        ASSERT_EQ(slow.received("tintlimb hel", false, kSettings, began).outcome, Outcome::waiting);
        // The second piece comes 50 ticks later and must not push the deadline back, or a peer
        // could hold its place by sending a byte now and then.
        ASSERT_EQ(slow.received("l", false, kSettings, began + 50).outcome, Outcome::waiting);
        EXPECT_EQ(slow.deadline(kSettings), began + kSettings.hello_deadline_ticks) << "from its first byte";
        EXPECT_EQ(slow.tick(joined + kSettings.silent_peer_ticks, kSettings), Greeting::Timeout::none)
            << "a peer under way is not silent";
        EXPECT_EQ(slow.tick(began + kSettings.hello_deadline_ticks - 1, kSettings), Greeting::Timeout::none);
        // The limit is counted from the first piece, not from joining, 300 ticks earlier.
        EXPECT_EQ(slow.tick(began + kSettings.hello_deadline_ticks, kSettings), Greeting::Timeout::hello_late);
    }
}

TEST(HelloReader, KeepsNoMoreThanOneBytePastTheLongestHello) {
    HelloReader reader;
    const std::string piece(1000, 'x');
    HelloVerdict verdict = HelloVerdict::incomplete;
    // A million bytes go in against a limit of 256, and the reader is fed on even after it has
    // refused.
    for (int i = 0; i < 1000; ++i) verdict = reader.take(piece, 256);
    EXPECT_EQ(verdict, HelloVerdict::refused);
    // Looser than 257, which leaves the buffer room to be somewhat larger than its contents, yet
    // far below what was fed.
    EXPECT_LT(reader.bytes_held(), 1024u) << "a flood is not kept, however many pieces it comes in";
    reader.discard();
    // After discard() the reader counts as not begun, as if no byte had come.
    EXPECT_FALSE(reader.begun());
}
