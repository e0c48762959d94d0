/*
 * Checks that read_host_name skips leading whitespace, newlines included, takes one word and falls
 * back to localhost when none follows.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "client/host_name.h"

TEST(ServerConnection, HostNameIsOneWordOrLocalhost) {
    const struct {
        std::string typed;
        std::string host;
        std::string left;
    } cases[] = {
        {"10.0.0.5 extra\n", "10.0.0.5", " extra\n"},
        {"\n\n  server\n", "server", "\n"},
        {"", "localhost", ""},
        {"  \n\n", "localhost", ""},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.typed);
        EXPECT_EQ(read_host_name(in), c.host);
        in.clear();
        // Reads the raw buffer, so whitespace the reader left behind shows up too.
        std::string rest(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(rest, c.left);
    }
}
