/*
 * Checks that parse_port takes only plain decimal digits from 1 to 65535, and returns them without
 * leading zeros: "08080" gives "8080".
 */
#include <gtest/gtest.h>

#include "platform/port_number.h"

TEST(PortNumber, OnlyADecimalFromOneTo65535) {
    EXPECT_EQ(parse_port("27015"), "27015");
    EXPECT_EQ(parse_port("1"), "1");
    EXPECT_EQ(parse_port("65535"), "65535");
    EXPECT_EQ(parse_port("08080"), "8080");
    for (const char* bad : {"", "0", "65536", "-1", "+80", " 80", "80 ", "8o", "http", "99999999999", "1e3", "0x50"})
        EXPECT_FALSE(parse_port(bad).has_value()) << bad;
}
