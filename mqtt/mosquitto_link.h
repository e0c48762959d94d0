// The thin shell over libmosquitto: one session with a broker, driven from
// the owner's own loop (poll on socket(), then readable(), writable() and
// housekeeping()), never from a thread of the library's. Connecting does not
// wait for the broker: connect() starts an attempt and the loop completes it.
// Callbacks run inside these calls, on the owner's thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mqtt/broker_feed.h"
#include "mqtt/mqtt_options.h"

struct mosquitto;

struct LinkHandlers {
    std::function<void()> connected;                   // the broker took the session
    std::function<void(const std::string& why)> lost;  // the session ended, or an attempt failed
    std::function<void(const std::string& topic, std::string_view payload)> message;
    std::function<void(int message_id)> delivered;  // the broker has taken a QoS 1 message
};

class MosquittoLink {
public:
    MosquittoLink(const std::string& client_id, BrokerAddress broker, const std::optional<BrokerCredentials>& login,
                  const std::optional<FeedMessage>& last_will, LinkHandlers handlers);
    ~MosquittoLink();
    MosquittoLink(const MosquittoLink&) = delete;
    MosquittoLink& operator=(const MosquittoLink&) = delete;

    // Starts an attempt; lost() is called when it fails, at once or later.
    void connect();
    bool is_connected() const { return connected_; }
    // The connection's socket while there is one, else -1.
    int socket() const;
    bool wants_write() const;
    void readable();
    void writable();
    // Keep-alive pings and the like; call at least once a second.
    void housekeeping();

    // False when the library did not take the message (no session).
    bool publish(const FeedMessage& message, int qos, int* message_id = nullptr);
    bool subscribe(const std::string& topic, int qos);
    bool unsubscribe(const std::string& topic);
    // Ends the session cleanly (the broker then keeps the last will to itself).
    void disconnect();

private:
    void check(int result);
    void fail(const std::string& why);
    static void on_connect(mosquitto*, void* self, int code);
    static void on_disconnect(mosquitto*, void* self, int code);
    static void on_message(mosquitto*, void* self, const struct mosquitto_message* message);
    static void on_publish(mosquitto*, void* self, int message_id);

    mosquitto* handle_ = nullptr;
    BrokerAddress broker_;
    LinkHandlers handlers_;
    bool started_ = false;    // connect() has been called once
    bool connected_ = false;  // CONNACK accepted, not lost since
    bool attempt_ = false;    // an attempt or a session is under way
};
