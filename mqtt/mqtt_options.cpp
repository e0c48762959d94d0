/*
 * Checks and builds the text that names a broker, a feed and a login. parse_broker_url() splits a
 * URL into scheme, host and port, and the functions that print or judge a broker expect the host
 * as it leaves it, without brackets. feed_topics() joins a name without checking it, so the name
 * should be one that is_feed_name() accepts or feed_name_from_host() made.
 */
#include "mqtt/mqtt_options.h"

#include <arpa/inet.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

constexpr std::string_view kScheme = "mqtt://";
constexpr std::string_view kTlsScheme = "mqtts://";
constexpr std::size_t kLongestCredential = 256;

bool printable(char c) { return c >= 0x21 && c <= 0x7e; }

// Five digits at most keep the value at 99999 or less, so int cannot overflow before the range
// test. Leading zeros pass: 00080 is 80.
std::optional<int> read_port(const std::string& digits) {
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    int port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

// Serves host names and feed names alike. It leaves out '/', '+' and '#', MQTT's level separator
// and wildcards, so widening it for hosts would open feed names too.
bool is_host_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// One line of at most kLongestCredential bytes, without its line end; false
// at the end of the file or for a line that is too long.
bool read_line(std::istream& in, std::string& line, bool& ended) {
    line.clear();
    char c;
    ended = true;
    while (in.get(c)) {
        if (c == '\n') {
            ended = false;
            break;
        }
        // Lets in one byte over the limit so that 256 bytes and a '\r' still fit; the size is
        // tested again once the '\r' is gone.
        if (line.size() > kLongestCredential) return false;
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line.size() <= kLongestCredential;
}

}  // namespace

std::optional<BrokerAddress> parse_broker_url(const std::string& url) {
    BrokerAddress address;
    std::string rest;
    if (url.compare(0, kScheme.size(), kScheme) == 0) {
        rest = url.substr(kScheme.size());
    } else if (url.compare(0, kTlsScheme.size(), kTlsScheme) == 0) {
        rest = url.substr(kTlsScheme.size());
        address.tls = true;
        address.port = kDefaultMqttTlsPort;
    } else {
        return std::nullopt;
    }
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    for (const char c : rest)
        if (!printable(c)) return std::nullopt;
    std::string port;
    if (!rest.empty() && rest.front() == '[') {
        // For [::1]:1883 the bracket closes at 4, the host is ::1 and ":1883" is left over. A
        // close at 1 means empty brackets.
        const std::size_t close = rest.find(']');
        if (close == std::string::npos || close == 1) return std::nullopt;
        address.host = rest.substr(1, close - 1);
        for (const char c : address.host)
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return std::nullopt;
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
            if (port.empty()) return std::nullopt;
        }
    } else {
        // The first colon ends the host, so an IPv6 address without brackets fails: ::1 gives an
        // empty host, and fe80::1 gives the port text ":1".
        const std::size_t colon = rest.find(':');
        address.host = rest.substr(0, colon);
        if (colon != std::string::npos) {
            port = rest.substr(colon + 1);
            if (port.empty()) return std::nullopt;
        }
        for (const char c : address.host)
            if (!is_host_byte(c)) return std::nullopt;
    }
    if (address.host.empty()) return std::nullopt;
    if (!port.empty()) {
        const std::optional<int> number = read_port(port);
        if (!number) return std::nullopt;
        address.port = *number;
    }
    return address;
}

bool is_loopback_broker(const BrokerAddress& address) {
    if (address.host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, address.host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, address.host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::optional<std::string> login_refusal(const BrokerAddress& address) {
    if (address.tls || is_loopback_broker(address)) return std::nullopt;
    return "--mqtt-credentials would send the password to " + address.host + " in the clear: use mqtts://" +
           (address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host) +
           " (TLS), or a broker on this machine";
}

std::string broker_text(const BrokerAddress& address) {
    // A parsed host holds a colon only if it is IPv6, and without brackets its colons would run
    // into the port's: ::1 and 8883 give [::1]:8883.
    const bool v6 = address.host.find(':') != std::string::npos;
    return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

std::string broker_url_refusal(const std::string& option, const std::string& url) {
    return option + " needs a URL such as mqtt://HOST, mqtt://HOST:PORT or mqtts://HOST, not '" + url + "'";
}

std::string feed_name_refusal(const std::string& option, const std::string& name) {
    return option + " needs 1 to " + std::to_string(kLongestFeedName) + " letters, digits, '-', '_' or '.', not '" +
           name + "'";
}

bool is_feed_name(const std::string& name) {
    if (name.empty() || name.size() > kLongestFeedName) return false;
    for (const char c : name)
        if (!is_host_byte(c)) return false;
    return true;
}

std::string feed_name_from_host(const std::string& host) {
    std::string name;
    for (const char c : host) {
        if (name.size() == kLongestFeedName) break;
        // One byte in gives one byte out, so only an empty host leaves the name empty; "my host"
        // becomes "my-host".
        name += is_host_byte(c) ? c : '-';
    }
    return name.empty() ? "tintlimb" : name;
}

FeedTopics feed_topics(const std::string& name) {
    const std::string root = "tintlimb/" + name + "/";
    return {root + "live", root + "picture", root + "status"};
}

CredentialsRead read_broker_credentials(const std::string& path) {
    CredentialsRead result;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        result.fault = "cannot read the MQTT credentials file " + path + ": " + std::strerror(errno);
        return result;
    }
    const std::string rule = "the MQTT credentials file " + path +
                             " must hold a user (1 to 256 printable bytes) on its first line and a password (up "
                             "to 256 printable bytes) on its second";
    BrokerCredentials credentials;
    bool ended = false;
    // A user line without a newline has no password line after it, so ended is refused here. A
    // file that stops right after that newline gives an empty password.
    if (!read_line(file, credentials.user, ended) || credentials.user.empty() || ended) {
        result.fault = rule;
        return result;
    }
    if (!read_line(file, credentials.password, ended)) {
        result.fault = rule;
        return result;
    }
    // Space is allowed, unlike in the URL. Bytes from 0x80 up fail whether char is signed or not,
    // being either negative or above 0x7e.
    for (const std::string* text : {&credentials.user, &credentials.password})
        for (const char c : *text)
            if (c < 0x20 || c > 0x7e) {
                result.fault = rule;
                return result;
            }
    // Handed over only after every check, so a result with a fault holds no credentials.
    result.credentials = std::move(credentials);
    return result;
}
