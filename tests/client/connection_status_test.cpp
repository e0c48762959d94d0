// The refusal token as the client reads it, and the status line's words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/connection_status.h"
#include "client/mirror_loop.h"
#include "tests/support/arm_fixture.h"

namespace {

// What the reassembly hands on, in order: "m:<message>" and "?:<reason>".
std::vector<std::string> cut(const std::vector<std::string>& receives) {
    // One reassembly takes all the receives, so a token begun in one piece can end in the next.
    // The empty handlers stand for token kinds these cases do not use.
    MessageReassembly reassembly;
    std::vector<std::string> out;
    for (const std::string& bytes : receives)
        reassembly.feed(
            bytes.data(),
            static_cast<int>(bytes.size()),
            [&](std::string_view m) { out.push_back("m:" + std::string(m)); },
            {},
            {},
            {},
            [&](const std::string& reason) { out.push_back("?:" + reason); });
    return out;
}

}  // namespace

// A refusal is a '?', lowercase letters and a closing space, read only where a message could
// start. Inside a message's five fields the same text is just a field, and a malformed token
// vanishes without disturbing the message behind it.
TEST(RefusalToken, IsReadAtMessageBoundariesOnly) {
    const struct {
        const char* what;
        std::vector<std::string> receives;
        std::vector<std::string> out;
    } cases[] = {
        {"alone", {"?full "}, {"?:full"}},
        {"in pieces", {"?fu", "ll", " "}, {"?:full"}},
        {"unended is not read yet", {"?full"}, {}},
        {"a word this side has no text for", {"?address "}, {"?:address"}},
        {"after a message", {"0 91 0 0 0 ?full "}, {"m:0 91 0 0 0 ", "?:full"}},
        {"bad tokens are dropped, the stream goes on", {"? ?Full ?a1 ?full! 0 90 0 0 0 "}, {"m:0 90 0 0 0 "}},
        {"'?' inside a message is a field like any garbage", {"0 ?full 0 0 1 "}, {"m:0 ?full 0 0 1 "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cut(c.receives), c.out);
    }
}

TEST(RefusalToken, IsKeptByTheMirrorWithAConsoleLine) {
    CapturedSession s;
    ClientMirror mirror(s.session);
    // Drops whatever the setup printed or refreshed, so the exact console text and the refresh
    // count below belong to this receive alone.
    s.reset_outputs();
    const std::string bytes = "?full ";
    ASSERT_TRUE(handle_receive(mirror, bytes.data(), static_cast<int>(bytes.size())));
    // The mirror keeps the bare word from the wire; only the console line turns it into a
    // sentence.
    EXPECT_EQ(mirror.refusal, std::optional<std::string>("full"));
    EXPECT_EQ(s.console.text(), "Bytes received: 6\n?full \nRefused by the server: too many viewers\n");
    EXPECT_EQ(s.display.refreshes, 0) << "nothing on the canvas changed";
    forget_picture(mirror);
    EXPECT_TRUE(mirror.refusal) << "a new picture does not forget why the last server refused";
}

// A refusal takes precedence over the link state, since it explains why the link ended. Only
// reconnecting is still mentioned, in brackets after it. A word without a text of its own, such as
// "later", is shown as received.
TEST(StatusLine, SaysWhereTheLinkStands) {
    using S = LinkState;
    const struct {
        LinkState state;
        std::optional<std::string> refusal;
        const char* text;
    } cases[] = {
        {S::connected, std::nullopt, "connected"},
        {S::reconnecting, std::nullopt, "reconnecting"},
        {S::server_gone, std::nullopt, "server gone"},
        {S::connected, "full", "refused: too many viewers"},
        {S::server_gone, "full", "refused: too many viewers"},
        {S::reconnecting, "full", "refused: too many viewers (reconnecting)"},
        {S::server_gone, "address", "refused: too many viewers from this address"},
        {S::server_gone, "later", "refused: later"},
    };
    for (const auto& c : cases) EXPECT_EQ(connection_status_text(c.state, c.refusal), c.text) << c.text;
}
