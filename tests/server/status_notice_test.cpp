// The window's notice line on a fake clock: shown for five seconds, the
// newest replacing the last with its whole time, right across the clock's
// wrap.
#include <gtest/gtest.h>

#include "server/status_notice.h"

namespace {

TEST(StatusNotice, ShowsTheLastRefusalForItsTimeThenNothing) {
    StatusNotice notice;
    EXPECT_EQ(notice.text(0), "");
    EXPECT_FALSE(notice.clear_in(0));

    notice.show("Blocked by obstacle 5", 1000);
    EXPECT_EQ(notice.text(1000), "Blocked by obstacle 5");
    EXPECT_EQ(notice.clear_in(1000), 5000u);
    EXPECT_EQ(notice.text(5999), "Blocked by obstacle 5");
    EXPECT_EQ(notice.clear_in(5999), 1u);
    EXPECT_EQ(notice.text(6000), "");
    EXPECT_FALSE(notice.clear_in(6000));

    // A newer one replaces it and gets the whole time again.
    notice.show("No way to 600 250", 7000);
    notice.show("error blocked: obstacle 3", 9000);
    EXPECT_EQ(notice.text(12000), "error blocked: obstacle 3");
    EXPECT_EQ(notice.clear_in(12000), 2000u);
    EXPECT_EQ(notice.text(14000), "");
}

TEST(StatusNotice, TheClockMayWrap) {
    StatusNotice notice(3000);
    const uint32_t before_wrap = 0xFFFFFFFFu - 999;
    notice.show("Controller from 127.0.0.1:40000 denied: wrong token", before_wrap);
    EXPECT_EQ(notice.clear_in(before_wrap + 1000), 2000u);  // 0 after the wrap
    EXPECT_NE(notice.text(1999), "");
    EXPECT_EQ(notice.text(2000), "");
}

}  // namespace
