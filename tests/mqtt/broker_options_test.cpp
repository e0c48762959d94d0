#include "server/broker_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const ProgramAbout kAbout{"tintlimb-server", "Usage: tintlimb-server [OPTION]...\n"};

struct Read {
    std::optional<BrokerOptions> options;
    int status = -1;
    std::string errors;
};

Read read(std::vector<std::string> words) {
    static const std::vector<OptionSpec> known = {{"--share", false},
                                                  {"--web", true},
                                                  {"--mqtt", true},
                                                  {"--mqtt-name", true},
                                                  {"--mqtt-web", true},
                                                  {"--mqtt-credentials", true}};
    std::vector<const char*> argv{"tintlimb-server"};
    for (const std::string& word : words) argv.push_back(word.c_str());
    std::ostringstream out, err;
    const CommandLine line = read_command_line(static_cast<int>(argv.size()), argv.data(), kAbout, known, 0, out, err);
    EXPECT_TRUE(line.proceed) << err.str();
    Read result;
    result.options = read_broker_options(line, kAbout, "studio.example", err, result.status);
    result.errors = err.str();
    return result;
}

TEST(BrokerOptions, NothingWithoutMqttAndEveryMistakeIsAUsageError) {
    const Read none = read({"--share", "--web", "8080"});
    EXPECT_FALSE(none.options);
    EXPECT_EQ(none.status, 0);
    struct Case {
        std::vector<std::string> words;
        const char* says;
    };
    const Case cases[] = {
        {{"--share", "--mqtt-name", "x"}, "--mqtt-name goes with --mqtt"},
        {{"--share", "--mqtt-credentials", "f"}, "--mqtt-credentials goes with --mqtt"},
        {{"--share", "--web", "8080", "--mqtt-web", "ws://b/"}, "--mqtt-web goes with --mqtt"},
        {{"--mqtt", "mqtt://b"}, "--mqtt goes with --share"},
        {{"--share", "--mqtt", "http://b"}, "--mqtt needs a URL such as"},
        {{"--share", "--mqtt", "mqtt://b", "--mqtt-name", "a/b"}, "--mqtt-name needs 1 to 64"},
        {{"--share", "--mqtt", "mqtt://b", "--mqtt-name", "#"}, "--mqtt-name needs 1 to 64"},
        {{"--share", "--mqtt", "mqtt://b", "--mqtt-web", "ws://b:9001/"}, "--mqtt-web goes with --web"},
        {{"--share", "--web", "8080", "--mqtt", "mqtt://b", "--mqtt-web", "ws://b/;x"}, "--mqtt-web needs a WebSocket"},
    };
    for (const Case& c : cases) {
        const Read r = read(c.words);
        EXPECT_FALSE(r.options) << c.says;
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
        EXPECT_NE(r.errors.find("Usage: tintlimb-server"), std::string::npos) << r.errors;
    }
}

TEST(BrokerOptions, TheBrokerTheNameAndThePageBroker) {
    const Read plain = read({"--share", "--mqtt", "mqtt://hall:1884"});
    ASSERT_TRUE(plain.options) << plain.errors;
    EXPECT_EQ(plain.options->broker.host, "hall");
    EXPECT_EQ(plain.options->broker.port, 1884);
    EXPECT_EQ(plain.options->name, "studio.example") << "the machine's name unless told";
    EXPECT_FALSE(plain.options->login);
    EXPECT_EQ(page_broker_announcement(*plain.options, "studio", 8080), "");

    const Read named = read({"--share",
                             "--web",
                             "8080",
                             "--mqtt",
                             "mqtt://hall",
                             "--mqtt-name",
                             "hall-1",
                             "--mqtt-web",
                             "ws://hall:9001/"});
    ASSERT_TRUE(named.options) << named.errors;
    EXPECT_EQ(named.options->name, "hall-1");
    EXPECT_EQ(named.options->page_broker, "ws://hall:9001/");
    EXPECT_EQ(page_broker_announcement(*named.options, "fd00::2", 8080),
              "To watch in a browser through the MQTT broker, open:\n"
              "    http://[fd00::2]:8080/?mqtt=ws://hall:9001/&name=hall-1\n");
}

TEST(BrokerOptions, TheLoginComesFromItsFileAndNeverCrossesTheNetworkInTheClear) {
    const std::string path = ::testing::TempDir() + "tintlimb-login-" + std::to_string(getpid());
    std::ofstream(path) << "teacher\ns3cret-pass\n";
    const Read local = read({"--share", "--mqtt", "mqtt://127.0.0.1", "--mqtt-credentials", path});
    ASSERT_TRUE(local.options) << local.errors;
    ASSERT_TRUE(local.options->login);
    EXPECT_EQ(local.options->login->user, "teacher");
    EXPECT_EQ(local.options->login->password, "s3cret-pass");
    const Read tls = read({"--share", "--mqtt", "mqtts://broker.campus.example", "--mqtt-credentials", path});
    EXPECT_TRUE(tls.options && tls.options->login) << tls.errors;

    const Read remote = read({"--share", "--mqtt", "mqtt://broker.campus.example", "--mqtt-credentials", path});
    EXPECT_FALSE(remote.options);
    EXPECT_EQ(remote.status, 2);
    EXPECT_NE(remote.errors.find("would send the password to broker.campus.example in the clear"), std::string::npos)
        << remote.errors;
    EXPECT_EQ(remote.errors.find("s3cret"), std::string::npos);

    std::remove(path.c_str());
    const Read missing = read({"--share", "--mqtt", "mqtt://127.0.0.1", "--mqtt-credentials", path});
    EXPECT_FALSE(missing.options);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.errors.find("tintlimb-server: cannot read the MQTT credentials file " + path), std::string::npos)
        << missing.errors;
}

}  // namespace
