/*
 * Fills an Admission up to the small limits below and checks which refusal the next address gets
 * and what is printed. The counts live in the TallySlots: seat() takes a viewer's place,
 * waiting_slot() a waiting connection's, and a place is free again once its slot is released or
 * destroyed. The tests must therefore hold on to the slots for as long as the places should count.
 * refusal_for() only asks, while report_refusal() and a refused wait() print a line.
 */
#include "hub/admission.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Two per address against four in all lets a case reach one address's limit while there is still
// room overall.
HubSettings small_limits() {
    HubSettings settings;
    settings.max_viewers = 4;
    settings.max_per_address = 2;
    settings.max_waiting = 4;
    settings.max_waiting_per_address = 2;
    return settings;
}

}  // namespace

// Each limit in turn, with the viewers and waiting connections that reach
// it: the reason, the line a refused viewer gets, and the line a waiting
// connection gets where the limit is one of waiting.
TEST(Admission, EachLimitRefusesWithItsOwnLines) {
    // The third case breaks both viewer limits, with four seats from one address, and the total is
    // the one named. It also shows that seat() and waiting_slot() count without checking a limit.
    // Addresses are tallied without their port, so [::1]:1 and [::1]:2 count as two from [::1].
    const struct {
        const char* name;
        std::vector<const char*> seated;   // viewers here
        std::vector<const char*> waiting;  // connections not yet viewers
        const char* address;
        std::optional<JoinRefusal> refusal;
        std::string viewer_line;  // "" none
        std::string wait_line;    // "" wait() gives a slot
    } cases[] = {
        {"room", {"10.0.0.1:1"}, {"10.0.0.2:1"}, "10.0.0.1:2", std::nullopt, "", ""},
        {"full",
         {"10.0.0.1:1", "10.0.0.2:1", "10.0.0.3:1", "10.0.0.4:1"},
         {},
         "10.0.0.5:5",
         JoinRefusal::full,
         "Viewer 10.0.0.5:5 refused: 4 viewers already\n",
         ""},
        {"full before the address's limit",
         {"10.0.0.1:1", "10.0.0.1:2", "10.0.0.1:3", "10.0.0.1:4"},
         {},
         "10.0.0.1:5",
         JoinRefusal::full,
         "Viewer 10.0.0.1:5 refused: 4 viewers already\n",
         ""},
        {"per address",
         {"10.0.0.1:1", "10.0.0.2:1", "10.0.0.1:2"},
         {},
         "10.0.0.1:9",
         JoinRefusal::per_address,
         "Viewer 10.0.0.1:9 refused: 2 viewers from 10.0.0.1 already\n",
         ""},
        {"waiting full",
         {},
         {"10.0.0.1:1", "10.0.0.2:1", "10.0.0.3:1", "10.0.0.4:1"},
         "10.0.0.9:1",
         JoinRefusal::waiting_full,
         "Viewer 10.0.0.9:1 refused: 4 connections waiting already\n",
         "Connection from 10.0.0.9:1 closed: 4 connections waiting already\n"},
        {"waiting per address",
         {"[::1]:5"},
         {"[::1]:1", "10.0.0.3:1", "[::1]:2"},
         "[::1]:7",
         JoinRefusal::waiting_per_address,
         "Viewer [::1]:7 refused: 2 connections from [::1] waiting already\n",
         "Connection from [::1]:7 closed: 2 connections from [::1] waiting already\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HubSettings settings = small_limits();
        CapturedConsole console;
        Admission admission(settings, console);
        // Declared after the Admission, so the slots give their places back before it is
        // destroyed.
        std::vector<TallySlot> held;
        for (const char* address : c.seated) held.push_back(admission.seat(address));
        for (const char* address : c.waiting) held.push_back(admission.waiting_slot(address));

        // Asked as a stream, because a page would pass over the waiting limits.
        EXPECT_EQ(admission.refusal_for(c.address, ViewerKind::stream), c.refusal);
        if (c.refusal) {
            admission.report_refusal(c.address, *c.refusal);
            EXPECT_EQ(console.text(), c.viewer_line);
        }
        console.clear();
        // Only the waiting limits apply here: with four viewers seated and nobody waiting, a slot
        // is still given.
        const std::optional<TallySlot> slot = admission.wait(c.address);
        EXPECT_EQ(slot.has_value(), c.wait_line.empty());
        EXPECT_EQ(console.text(), c.wait_line);
    }
}

TEST(Admission, APageIsPastWaitingAndEverySlotGivesItsPlaceBack) {
    const HubSettings settings = small_limits();
    CapturedConsole console;
    Admission admission(settings, console);
    std::vector<TallySlot> held;
    // Four different addresses, so the total is reached and not the limit per address.
    for (const char* address : {"10.0.0.1:1", "10.0.0.2:1", "10.0.0.3:1", "10.0.0.4:1"})
        held.push_back(admission.waiting_slot(address));
    EXPECT_EQ(admission.refusal_for("10.0.0.9:1", ViewerKind::stream), JoinRefusal::waiting_full);
    EXPECT_EQ(admission.refusal_for("10.0.0.9:1", ViewerKind::web), std::nullopt);
    // Destroying one slot brings the count from four to three, enough for a stream to be let in.
    held.pop_back();
    EXPECT_EQ(admission.refusal_for("10.0.0.9:1", ViewerKind::stream), std::nullopt);

    TallySlot first = admission.seat("10.0.0.5:1");
    TallySlot second = admission.seat("10.0.0.5:2");
    EXPECT_EQ(admission.refusal_for("10.0.0.5:3", ViewerKind::web), JoinRefusal::per_address);
    // An early release counts at once, though the slot object itself lives on.
    first.release();
    EXPECT_EQ(admission.refusal_for("10.0.0.5:3", ViewerKind::web), std::nullopt);
    {
        const TallySlot moved = std::move(second);  // counted once, by whoever holds it
        EXPECT_EQ(admission.refusal_for("10.0.0.5:3", ViewerKind::web), std::nullopt);
        // The moved slot and this one make two; the emptied "second" must not count as a third or
        // hold a place.
        const TallySlot third = admission.seat("10.0.0.5:3");
        EXPECT_EQ(admission.refusal_for("10.0.0.5:4", ViewerKind::web), JoinRefusal::per_address);
    }
    // Both slots went with the block, so no viewer from this address is left.
    EXPECT_EQ(admission.refusal_for("10.0.0.5:4", ViewerKind::web), std::nullopt);
    EXPECT_EQ(console.text(), "") << "asking prints nothing";
}
