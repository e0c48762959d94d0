#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <string>

#include <vector>

#include "mqtt/feed_payload.h"
#include "mqtt/mqtt_options.h"

namespace {

TEST(BrokerUrl, ReadsHostAndPortAndRefusesEverythingElse) {
    struct Case {
        const char* url;
        const char* host;  // nullptr: refused
        int port;
    };
    const Case cases[] = {
        {"mqtt://localhost", "localhost", 1883},
        {"mqtt://broker.campus.example:11883", "broker.campus.example", 11883},
        {"mqtt://127.0.0.1:1884/", "127.0.0.1", 1884},
        {"mqtt://[::1]:1885", "::1", 1885},
        {"mqtt://[fd00::2]", "fd00::2", 1883},
        {"mqtt://host:65535", "host", 65535},
        {"mqtt://", nullptr, 0},
        {"mqtt://:1883", nullptr, 0},
        {"mqtt://host:", nullptr, 0},
        {"mqtt://host:0", nullptr, 0},
        {"mqtt://host:65536", nullptr, 0},
        {"mqtt://host:12a", nullptr, 0},
        {"mqtt://user:secret@host", nullptr, 0},
        {"mqtt://host/topic", nullptr, 0},
        {"mqtt://ho st", nullptr, 0},
        {"mqtt://[::1", nullptr, 0},
        {"mqtt://[::1]x", nullptr, 0},
        {"mqtt://[host]:1883", nullptr, 0},
        {"mqtts://broker.campus.example", "broker.campus.example", 8883},
        {"mqtts://[::1]:8884", "::1", 8884},
        {"mqtts:/host", nullptr, 0},
        {"ws://host:9001", nullptr, 0},
        {"host:1883", nullptr, 0},
    };
    for (const Case& c : cases) {
        const std::optional<BrokerAddress> address = parse_broker_url(c.url);
        if (!c.host) {
            EXPECT_FALSE(address) << c.url;
            continue;
        }
        ASSERT_TRUE(address) << c.url;
        EXPECT_EQ(address->host, c.host) << c.url;
        EXPECT_EQ(address->port, c.port) << c.url;
    }
    EXPECT_EQ(broker_text(*parse_broker_url("mqtt://[::1]:1885")), "[::1]:1885");
    EXPECT_TRUE(parse_broker_url("mqtts://hall")->tls);
    EXPECT_FALSE(parse_broker_url("mqtt://hall")->tls);
}

TEST(BrokerUrl, APasswordNeverCrossesTheNetworkInTheClear) {
    for (const char* url : {"mqtt://localhost",
                            "mqtt://127.0.0.1:1884",
                            "mqtt://127.1.2.3",
                            "mqtt://[::1]",
                            "mqtts://broker.campus.example",
                            "mqtts://192.0.2.7"})
        EXPECT_FALSE(login_refusal(*parse_broker_url(url))) << url;
    for (const char* url : {"mqtt://broker.campus.example",
                            "mqtt://192.0.2.7",
                            "mqtt://[fd00::2]",
                            "mqtt://128.0.0.1",
                            "mqtt://localhost.example"}) {
        const std::optional<std::string> refusal = login_refusal(*parse_broker_url(url));
        ASSERT_TRUE(refusal) << url;
        EXPECT_NE(refusal->find("in the clear: use mqtts://"), std::string::npos) << *refusal;
    }
    EXPECT_EQ(broker_text(*parse_broker_url("mqtt://hall")), "hall:1883");
}

TEST(FeedName, IsOneTopicLevelWithoutWildcards) {
    for (const char* good : {"a", "studio", "lecture-hall_3.b", "A1"}) EXPECT_TRUE(is_feed_name(good)) << good;
    for (const std::string& bad :
         std::vector<std::string>{"", "a/b", "#", "+", "hall 1", "caf\xc3\xa9", std::string(65, 'x')})
        EXPECT_FALSE(is_feed_name(bad)) << bad;
    EXPECT_TRUE(is_feed_name(std::string(64, 'x')));
    EXPECT_EQ(feed_name_from_host("studio"), "studio");
    EXPECT_EQ(feed_name_from_host("my host/+#"), "my-host---");
    EXPECT_EQ(feed_name_from_host(""), "tintlimb");
    EXPECT_EQ(feed_name_from_host(std::string(80, 'h')), std::string(64, 'h'));
    const FeedTopics topics = feed_topics("studio");
    EXPECT_EQ(topics.live, "tintlimb/studio/live");
    EXPECT_EQ(topics.picture, "tintlimb/studio/picture");
    EXPECT_EQ(topics.status, "tintlimb/studio/status");
}

class CredentialsFile : public ::testing::Test {
protected:
    std::string path = ::testing::TempDir() + "tintlimb-credentials-" + std::to_string(getpid());
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(CredentialsFile, ReadsUserAndPasswordLines) {
    struct Case {
        std::string text;
        const char* user;  // nullptr: refused
        const char* password;
    };
    const Case cases[] = {
        {"teacher\nsecret pass\n", "teacher", "secret pass"},
        {"teacher\r\nsecret\r\n", "teacher", "secret"},
        {"teacher\nsecret", "teacher", "secret"},
        {"teacher\n\n", "teacher", ""},
        {"teacher\n", "teacher", ""},
        {"teacher", nullptr, nullptr},  // no password line at all
        {"\nsecret\n", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"teacher\nsec\x01ret\n", nullptr, nullptr},
        {"teacher\n" + std::string(257, 'p') + "\n", nullptr, nullptr},
        {std::string(257, 'u') + "\nsecret\n", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        write(c.text);
        const CredentialsRead read = read_broker_credentials(path);
        if (!c.user) {
            EXPECT_FALSE(read.credentials) << c.text;
            EXPECT_NE(read.fault.find(path), std::string::npos) << read.fault;
            EXPECT_EQ(read.fault.find("secret"), std::string::npos) << "the fault shows the file's contents";
            continue;
        }
        ASSERT_TRUE(read.credentials) << c.text << ": " << read.fault;
        EXPECT_EQ(read.credentials->user, c.user);
        EXPECT_EQ(read.credentials->password, c.password);
    }
}

TEST_F(CredentialsFile, AMissingFileIsAFaultNamingIt) {
    const CredentialsRead read = read_broker_credentials(path + "-missing");
    EXPECT_FALSE(read.credentials);
    EXPECT_NE(read.fault.find(path + "-missing: No such file"), std::string::npos) << read.fault;
}

TEST(FeedPayload, HeaderIsRunAndSequenceThenTokens) {
    const std::string run = "0123456789abcdef";
    EXPECT_EQ(format_feed_header(run, 42), "0123456789abcdef 42 ");
    const std::string payload = run + " 42 0 90 0 0 1 @470,140 ";  // the tokens are a view of it
    const std::optional<FeedPayload> parsed = parse_feed_payload(payload);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->header.run, run);
    EXPECT_EQ(parsed->header.sequence, 42u);
    EXPECT_EQ(parsed->tokens, "0 90 0 0 1 @470,140 ");
    const std::string mark_payload = run + " 18446744073709551615 ";
    const std::optional<FeedPayload> mark = parse_feed_payload(mark_payload);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->header.sequence, UINT64_MAX);
    EXPECT_EQ(mark->tokens, "");
    for (const std::string& bad : std::vector<std::string>{std::string(),
                                                           run,
                                                           run + " 42",
                                                           run + "  42 ",
                                                           run + " 4x2 ",
                                                           run + " -1 ",
                                                           run + " 18446744073709551616 ",
                                                           "0123456789ABCDEF 1 ",
                                                           "0123456789abcde 1 ",
                                                           "0123456789abcdefa 1 ",
                                                           std::string(kRunDigits, 'g') + " 1 "})
        EXPECT_FALSE(parse_feed_payload(bad)) << bad;
    const std::string made = make_run_name();
    EXPECT_TRUE(parse_feed_payload(made + " 0 ")) << made;
    EXPECT_NE(make_run_name(), made);
    EXPECT_EQ(format_status_online(run), "online 4 0123456789abcdef");
}

}  // namespace
