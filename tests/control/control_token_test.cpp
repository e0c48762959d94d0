// The secret: read from its file by the rules (16 to 256 printable bytes on
// the first line), and compared whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "control/control_token.h"

namespace {

// Holds a temporary file with the given bytes for as long as the object lives. The constructor
// closes the file, which flushes it, so a reader finds the full content.
struct TokenFile {
    std::string path;
    explicit TokenFile(const std::string& content) {
        char name[] = "/tmp/control_token_XXXXXX";
        // mkstemp creates the file and writes its final name into the array, so path is copied
        // afterwards. fdopen takes over the descriptor, and fclose closes both.
        const int fd = mkstemp(name);
        path = name;
        std::FILE* file = fdopen(fd, "wb");
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
    }
    ~TokenFile() { std::remove(path.c_str()); }
};

TEST(ControlToken, TheFirstLineIsTheSecret) {
    // The first and last entries sit on the limits of 16 and 256 bytes. A line feed is optional,
    // and a carriage return before it isn't part of the secret.
    const struct {
        std::string content;
        std::string secret;
    } good[] = {
        {"0123456789abcdef", "0123456789abcdef"},
        {"0123456789abcdef\nsecond line", "0123456789abcdef"},
        {"with some spaces in it\r\n", "with some spaces in it"},
        {std::string(256, 'x') + "\n", std::string(256, 'x')},
    };
    for (const auto& c : good) {
        const TokenFile file(c.content);
        EXPECT_EQ(read_control_secret(file.path).secret, c.secret) << c.content;
    }
}

TEST(ControlToken, ShortLongOrUnprintableSecretsAreRefusedWithoutShowingThem) {
    // Lengths of 12, 257 and 0 bytes are refused, and so is a control byte after 16 good ones. In
    // the last entry the first line is empty, and the good second line isn't used in its place.
    for (const std::string& content : {std::string("short secret\n"),
                                       std::string(257, 'x'),
                                       std::string(""),
                                       std::string("0123456789abcdef\x01"),
                                       std::string("\n0123456789abcdef0")}) {
        const TokenFile file(content);
        const ControlSecret read = read_control_secret(file.path);
        EXPECT_FALSE(read.secret) << content;
        EXPECT_NE(read.fault.find(file.path), std::string::npos) << read.fault;
        // An empty string is found in every text, so the empty file has to be left out of this
        // check.
        if (content.size() > 4) {
            EXPECT_EQ(read.fault.find(content.substr(0, 5)), std::string::npos) << read.fault;
        }
    }
    const ControlSecret missing = read_control_secret("/nonexistent/token");
    EXPECT_FALSE(missing.secret);
    EXPECT_NE(missing.fault.find("/nonexistent/token"), std::string::npos);
}

TEST(ControlToken, OnlyTheWholeSecretMatches) {
    const std::string secret = "correct horse battery";
    EXPECT_TRUE(secret_matches(secret, secret));
    // These differ from the secret by being empty, a prefix, one byte longer, in another case,
    // wrong only in the last byte, or far longer.
    for (const std::string& given : {std::string(""),
                                     std::string("correct"),
                                     secret + "!",
                                     std::string("Correct horse battery"),
                                     std::string("correct horse batterz"),
                                     std::string(1000, 'c')})
        EXPECT_FALSE(secret_matches(given, secret)) << given;
}

}  // namespace
