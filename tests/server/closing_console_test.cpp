// A console closed as the program ends: what came before goes on, nothing
// after, from any thread.
#include <gtest/gtest.h>

#include <thread>

#include "server/server_parts.h"

namespace {

TEST(ClosingConsole, PassesLinesOnUntilClosed) {
    CapturedConsole out;
    ClosingConsole console(out);
    console.write("Free joint space of 2 obstacles mapped in 90 ms (100 MiB)\n");
    console.write_limited(LineKind::refused, "refused\n");
    std::thread([&] {
        console.close();
        console.write("late\n");
    }).join();
    console.write_limited(LineKind::left, "late too\n");
    EXPECT_EQ(out.text(), "Free joint space of 2 obstacles mapped in 90 ms (100 MiB)\nrefused\n");
}

}  // namespace
