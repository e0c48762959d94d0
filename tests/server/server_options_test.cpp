// The server's command line: what each option gives, and the line that
// refuses each faulty one (a usage error followed by the usage, a refusal
// alone), all with status 2 and before anything starts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/server_options.h"

namespace {

// What one call of read_server_options gave: its result and the text on each of the two streams,
// kept apart so that a test can demand silence on one of them.
struct Read {
    ServerOptionsRead read;
    std::string out, err;
};

Read read_args(std::vector<std::string> args) {
    // A command line starts with the program's name, so the options under test begin at argv[1].
    args.insert(args.begin(), "tintlimb-server");
    std::vector<const char*> argv;
    // The pointers lead into the strings of args, which must not change until the read is over. No
    // null pointer ends this array, unlike the argv of main, so the count alone marks its end.
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    std::ostringstream out, err;
    ServerOptionsRead read = read_server_options(static_cast<int>(argv.size()), argv.data(), out, err);
    return {std::move(read), out.str(), err.str()};
}

// A token file of this process's own: the tests run side by side.
class TokenFile {
public:
    explicit TokenFile(const std::string& text)
        : path_(testing::TempDir() + "server_options_test_" + std::to_string(getpid()) + "_" +
                std::to_string(++count_)) {
        std::ofstream(path_, std::ios::binary) << text;
    }
    // The file goes with the object, so a TokenFile must live until the options have been read.
    ~TokenFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    // Shared by all objects and raised before use: the first file of a process ends in _1, the
    // next in _2, so two alive at once do not collide.
    static inline int count_ = 0;
    std::string path_;
};

TEST(ServerOptions, WithoutOptionsTheOneClientOnTheUsualPorts) {
    const Read r = read_args({});
    ASSERT_TRUE(r.read.options);
    const ServerOptions& o = *r.read.options;
    EXPECT_FALSE(o.share);
    EXPECT_FALSE(o.control);
    EXPECT_EQ(o.port, "27015");
    EXPECT_EQ(o.control_port, 27016);
    EXPECT_EQ(o.web_port, 0);
    EXPECT_EQ(o.tip_speed, 200);
    EXPECT_EQ(o.joint_speed, 90);
    EXPECT_FALSE(o.scene_file);
    EXPECT_FALSE(o.broker);
    // Joined, the two streams show in one check that neither got a byte.
    EXPECT_EQ(r.out + r.err, "");
}

TEST(ServerOptions, EachOptionGivesItsSetting) {
    const TokenFile token("0123456789abcdef\n");
    // Values are given both ways, as the next argument and after an equals sign. The options also
    // lean on each other: --bind and --web are refused without --share, --control-max without
    // --control, and this --control-bind address without a token.
    const Read r =
        read_args({"--share", "--bind",         "::1",       "--max-viewers",   "3",          "--max-per-address=2",
                   "--port",  "28000",          "--web",     "28001",           "--control",  "--control-port",
                   "28002",   "--control-bind", "192.0.2.1", "--control-token", token.path(), "--control-max",
                   "5",       "--control-idle", "0",         "--tipspeed",      "50.5",       "--jointspeed",
                   "100000",  "--quiet",        "--scene",   "a.scene"});
    ASSERT_TRUE(r.read.options) << r.err;
    const ServerOptions& o = *r.read.options;
    EXPECT_TRUE(o.share);
    EXPECT_EQ(o.bind_address, "::1");
    EXPECT_EQ(o.max_viewers, 3u);
    EXPECT_EQ(o.max_per_address, 2u);
    EXPECT_EQ(o.port, "28000");
    EXPECT_EQ(o.web_port, 28001);
    EXPECT_TRUE(o.control);
    EXPECT_EQ(o.control_port, 28002);
    EXPECT_EQ(o.control_bind, "192.0.2.1");
    // The newline that ends the token file is not part of the secret.
    EXPECT_EQ(o.control_secret, "0123456789abcdef");
    EXPECT_EQ(o.control_max, 5u);
    // Zero is the lowest value in the range of --control-idle, so it has to arrive as a setting
    // and not be refused.
    EXPECT_EQ(o.control_idle_seconds, 0);
    // 50.5 has an exact binary form, so plain equality holds; it also shows that a speed may have
    // a fraction.
    EXPECT_EQ(o.tip_speed, 50.5);
    EXPECT_EQ(o.joint_speed, 100000);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.scene_file, "a.scene");
}

// No options come back here although nothing is wrong, so a caller needs exit_status to tell this
// from a refusal: 0 here, 2 there.
TEST(ServerOptions, HelpAndVersionEndTheProgramWithStatusZero) {
    for (const char* option : {"--help", "-h", "--version"}) {
        const Read r = read_args({option});
        EXPECT_FALSE(r.read.options) << option;
        EXPECT_EQ(r.read.exit_status, 0) << option;
        EXPECT_NE(r.out, "") << option;
        EXPECT_EQ(r.err, "") << option;
    }
    EXPECT_EQ(read_args({"--help"}).out, kServerAbout.usage);
}

TEST(ServerOptions, FaultsAreRefusedWithStatusTwo) {
    const TokenFile short_token("too short\n");
    // Limits are tried one step outside: port 0, 1001 viewers, 86401 seconds. "--web 27015"
    // clashes although --port is not given, because port keeps its default of 27015.
    const struct {
        std::vector<std::string> args;
        std::string line;  // the first line on standard error
        // False for the two --control-bind cases, where the line stands alone.
        bool usage;        // the usage follows it
    } cases[] = {
        {{"--bind", "127.0.0.1"}, "tintlimb-server: --bind goes with --share", true},
        {{"--web", "8080"}, "tintlimb-server: --web goes with --share", true},
        {{"--share", "--port", "0"}, "tintlimb-server: --port needs a number from 1 to 65535, not '0'", true},
        {{"--share", "--max-viewers", "1001"},
         "tintlimb-server: --max-viewers needs a number from 1 to 1000, not '1001'",
         true},
        {{"--share", "--web", "27015"}, "tintlimb-server: --web and --port both name port 27015", true},
        {{"--share", "--bind="}, "tintlimb-server: --bind needs an address", true},
        {{"--control-max", "3"}, "tintlimb-server: --control-max goes with --control", true},
        {{"--control", "--control-idle", "86401"},
         "tintlimb-server: --control-idle needs a number from 0 to 86400, not '86401'",
         true},
        {{"--control", "--control-bind", "localhost"},
         "tintlimb-server: --control-bind needs a numeric address, not 'localhost'",
         false},
        {{"--control", "--control-bind", "192.0.2.1"},
         "tintlimb-server: --control-bind 192.0.2.1 lets other machines drive the arm: give --control-token FILE as "
         "well",
         false},
        {{"--tipspeed", "0"}, "tintlimb-server: --tipspeed needs a speed from 1 to 100000, not '0'", true},
        {{"--jointspeed", "fast"}, "tintlimb-server: --jointspeed needs a speed from 1 to 100000, not 'fast'", true},
        {{"--mqtt-name", "arm"}, "tintlimb-server: --mqtt-name goes with --mqtt", true},
    };
    for (const auto& c : cases) {
        const Read r = read_args(c.args);
        const std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_FALSE(r.read.options) << first;
        EXPECT_EQ(r.read.exit_status, 2) << first;
        EXPECT_EQ(first, c.line);
        // Compares all of standard error, so one line too many fails as well as one missing.
        EXPECT_EQ(r.err, c.line + "\n" + (c.usage ? kServerAbout.usage : "")) << first;
        EXPECT_EQ(r.out, "") << first;
    }
    // A token file that cannot be used is named, its contents never shown.
    const Read r = read_args({"--control", "--control-token", short_token.path()});
    EXPECT_EQ(r.read.exit_status, 2);
    EXPECT_NE(r.err.find(short_token.path()), std::string::npos) << r.err;
    // The words are the file's own text, so finding them would mean that its contents were
    // printed.
    EXPECT_EQ(r.err.find("too short"), std::string::npos) << r.err;
}

}  // namespace
