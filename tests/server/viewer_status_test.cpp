/*
 * Checks the status line: the total is the sum of both kinds, as in 2 + 1 = 3, and without viewers
 * the breakdown is dropped.
 */
#include <gtest/gtest.h>

#include "server/viewer_status.h"

TEST(ViewerStatus, CountsEachKind) {
    const struct {
        ViewerCounts counts;
        const char* text;
    } cases[] = {
        {{0, 0}, "Viewers: 0"},
        {{1, 0}, "Viewers: 1 (1 desktop, 0 browser)"},
        {{2, 1}, "Viewers: 3 (2 desktop, 1 browser)"},
        {{0, 12}, "Viewers: 12 (0 desktop, 12 browser)"},
    };
    for (const auto& c : cases) EXPECT_EQ(viewer_status_text(c.counts), c.text);
}
