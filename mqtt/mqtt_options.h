// What names a broker and a feed on it: the broker's URL (mqtt://HOST[:PORT]),
// the feed's name (one topic level), its three topics, and the user and
// password a broker may want, read from a file so that no secret ever stands
// on a command line.
#pragma once

#include <optional>
#include <string>

constexpr int kDefaultMqttPort = 1883;
constexpr int kDefaultMqttTlsPort = 8883;

struct BrokerAddress {
    std::string host;  // a name or a numeric address (IPv6 without brackets)
    int port = kDefaultMqttPort;
    bool tls = false;  // mqtts://: TLS, the broker's certificate checked against the system's authorities
};

// "mqtt://HOST[:PORT]" or "mqtts://HOST[:PORT]" (TLS, port 8883 unless
// given), an IPv6 HOST in brackets ("mqtt://[::1]:1883"), an optional "/" at
// the end; PORT 1 to 65535. Nothing for anything else (another scheme, a user
// or path in the URL, an empty host, bytes beyond printable ASCII).
std::optional<BrokerAddress> parse_broker_url(const std::string& url);
// Why option (--mqtt) cannot take url, as the programs refuse it.
std::string broker_url_refusal(const std::string& option, const std::string& url);
// Whether the broker is on this machine: "localhost", 127.0.0.0/8 or ::1.
bool is_loopback_broker(const BrokerAddress& address);
// Why a login may not be sent to this broker, if it may not: a password over
// plain TCP to a broker beyond this machine would cross the network in the
// clear.
std::optional<std::string> login_refusal(const BrokerAddress& address);
// "HOST:PORT" (IPv6 in brackets), as console lines name the broker.
std::string broker_text(const BrokerAddress& address);

// The longest feed name taken.
constexpr std::size_t kLongestFeedName = 64;
// Whether name can stand as the NAME level of tintlimb/NAME/...: 1 to
// kLongestFeedName letters, digits, '-', '_' or '.'. Anything else could add
// topic levels or wildcards, so it is refused rather than escaped.
bool is_feed_name(const std::string& name);
// Why option cannot take name as a feed name, as the programs refuse it.
std::string feed_name_refusal(const std::string& option, const std::string& name);
// A feed name made of a host name: the bytes a feed name may not hold become
// '-', cut to kLongestFeedName; "tintlimb" when nothing is left.
std::string feed_name_from_host(const std::string& host);

struct FeedTopics {
    std::string live;     // tintlimb/NAME/live: every state, clear and the obstacle set, numbered
    std::string picture;  // tintlimb/NAME/picture: the retained snapshot
    std::string status;   // tintlimb/NAME/status: retained online / offline (the last will)
};
FeedTopics feed_topics(const std::string& name);

struct BrokerCredentials {
    std::string user;
    std::string password;
};

struct CredentialsRead {
    std::optional<BrokerCredentials> credentials;
    std::string fault;  // when there are none: why, naming the file (never its contents)
};

// The user on the file's first line and the password on its second (line
// ends "\n" or "\r\n"); the user 1 to 256 printable ASCII bytes, the password
// 0 to 256. A missing or unreadable file, or lines that break these rules,
// give a fault instead.
CredentialsRead read_broker_credentials(const std::string& path);
