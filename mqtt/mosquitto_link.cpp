/*
 * Turns libmosquitto's calls and callbacks into one session with two flags: attempt_ is set from
 * connect() on, connected_ only once the broker has accepted. The owner's loop calls readable(),
 * writable() and housekeeping(), which pass the library's result to check(); the static callbacks
 * find the object through the pointer given to mosquitto_new. Failures from both paths meet in
 * fail(), and nothing here retries, so the owner must call connect() again.
 */
#include "mqtt/mosquitto_link.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// By the MQTT standard a broker drops a client it has not heard from for one and a half times
// this, here 15 seconds, and then publishes its last will.
constexpr int kKeepAliveSeconds = 10;

void start_library() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// For MOSQ_ERR_ERRNO the cause is in errno, so this must run before another call can overwrite it.
std::string reason_text(int result) {
    if (result == MOSQ_ERR_ERRNO) return std::strerror(errno);
    return mosquitto_strerror(result);
}

}  // namespace

MosquittoLink::MosquittoLink(const std::string& client_id, BrokerAddress broker,
                             const std::optional<BrokerCredentials>& login, const std::optional<FeedMessage>& last_will,
                             LinkHandlers handlers)
    : broker_(std::move(broker)), handlers_(std::move(handlers)) {
    start_library();
    // The true asks for a clean session: the broker keeps no subscriptions between connections, so
    // an owner has to subscribe again each time connected is called.
    handle_ = mosquitto_new(client_id.c_str(), true, this);
    if (!handle_) return;
    mosquitto_int_option(handle_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Each item is one small packet that should leave at once, not wait for
    // the acknowledgement of the one before.
    mosquitto_int_option(handle_, MOSQ_OPT_TCP_NODELAY, 1);
    // Items in flight to the broker at QoS 1 before the library holds them
    // back; the feed's own budget bounds what waits beyond them.
    mosquitto_max_inflight_messages_set(handle_, 1000);
    if (broker_.tls) {
        // The broker's certificate must chain to one of the system's
        // authorities and name the host (the library checks the name unless
        // told to be insecure, which it never is here).
        mosquitto_tls_set(handle_, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
        mosquitto_tls_opts_set(handle_, 1, nullptr, nullptr);
    }
    if (login) mosquitto_username_pw_set(handle_, login->user.c_str(), login->password.c_str());
    // The will travels in the CONNECT packet, so it has to be set before the first connect().
    if (last_will)
        mosquitto_will_set(handle_,
                           last_will->topic.c_str(),
                           static_cast<int>(last_will->payload.size()),
                           last_will->payload.data(),
                           1,
                           last_will->retain);
    mosquitto_connect_callback_set(handle_, on_connect);
    mosquitto_disconnect_callback_set(handle_, on_disconnect);
    mosquitto_message_callback_set(handle_, on_message);
    mosquitto_publish_callback_set(handle_, on_publish);
}

MosquittoLink::~MosquittoLink() {
    if (handle_) mosquitto_destroy(handle_);
}

void MosquittoLink::connect() {
    if (!handle_) {
        fail("the MQTT library could not start");
        return;
    }
    attempt_ = true;
    // The first call gives the host, port and keep-alive; later ones reuse what the library
    // stored. Success means only that the attempt has begun, and on_connect() brings the broker's
    // answer.
    const int result = started_
                           ? mosquitto_reconnect_async(handle_)
                           : mosquitto_connect_async(handle_, broker_.host.c_str(), broker_.port, kKeepAliveSeconds);
    started_ = true;
    if (result != MOSQ_ERR_SUCCESS) fail(reason_text(result));
}

// The -1 between attempts also makes poll skip the entry.
int MosquittoLink::socket() const { return handle_ && attempt_ ? mosquitto_socket(handle_) : -1; }

bool MosquittoLink::wants_write() const { return handle_ && attempt_ && mosquitto_want_write(handle_); }

void MosquittoLink::fail(const std::string& why) {
    const bool was_attempt = attempt_;
    connected_ = false;
    attempt_ = false;
    // The socket is closed by the next attempt; none is watched meanwhile.
    if (was_attempt && handlers_.lost) handlers_.lost(why);
}

// One loss can surface twice, in on_disconnect() during a loop call and in that call's own result;
// fail() has cleared attempt_ by then, so the second report is dropped here.
void MosquittoLink::check(int result) {
    if (result == MOSQ_ERR_SUCCESS || !attempt_) return;
    fail(reason_text(result));
}

void MosquittoLink::readable() {
    if (attempt_) check(mosquitto_loop_read(handle_, 1));
}

void MosquittoLink::writable() {
    if (attempt_) check(mosquitto_loop_write(handle_, 1));
}

// A broker gone silent is noticed here: an unanswered ping makes mosquitto_loop_misc return an
// error.
void MosquittoLink::housekeeping() {
    if (attempt_) check(mosquitto_loop_misc(handle_));
}

// True means the library has taken the message, not the broker; for QoS 1 the delivered handler
// tells that, with the id stored in message_id. On a library error the lost handler has run before
// false is returned.
bool MosquittoLink::publish(const FeedMessage& message, int qos, int* message_id) {
    if (!connected_) return false;
    const int result = mosquitto_publish(handle_,
                                         message_id,
                                         message.topic.c_str(),
                                         static_cast<int>(message.payload.size()),
                                         message.payload.data(),
                                         qos,
                                         message.retain);
    check(result);
    return result == MOSQ_ERR_SUCCESS;
}

bool MosquittoLink::subscribe(const std::string& topic, int qos) {
    if (!connected_) return false;
    const int result = mosquitto_subscribe(handle_, nullptr, topic.c_str(), qos);
    check(result);
    return result == MOSQ_ERR_SUCCESS;
}

bool MosquittoLink::unsubscribe(const std::string& topic) {
    if (!connected_) return false;
    const int result = mosquitto_unsubscribe(handle_, nullptr, topic.c_str());
    check(result);
    return result == MOSQ_ERR_SUCCESS;
}

void MosquittoLink::disconnect() {
    if (!attempt_) return;
    mosquitto_disconnect(handle_);
    // Whatever is queued (the DISCONNECT last) leaves now, as far as the
    // socket takes it without waiting.
    mosquitto_loop_write(handle_, 100);
    connected_ = false;
    attempt_ = false;
}

void MosquittoLink::on_connect(mosquitto*, void* self, int code) {
    auto* link = static_cast<MosquittoLink*>(self);
    if (code != 0) {
        link->fail(std::string("refused: ") + mosquitto_connack_string(code));
        return;
    }
    // Set first, so the connected handler can publish or subscribe straight away.
    link->connected_ = true;
    if (link->handlers_.connected) link->handlers_.connected();
}

void MosquittoLink::on_disconnect(mosquitto*, void* self, int code) {
    auto* link = static_cast<MosquittoLink*>(self);
    if (!link->attempt_) return;  // our own disconnect
    link->fail(code == MOSQ_ERR_SUCCESS ? "closed" : reason_text(code));
}

void MosquittoLink::on_message(mosquitto*, void* self, const struct mosquitto_message* message) {
    auto* link = static_cast<MosquittoLink*>(self);
    if (!link->handlers_.message || !message->topic) return;
    // The view points into the library's memory and ends with this callback, so a handler that
    // keeps the payload must copy it.
    link->handlers_.message(
        message->topic,
        std::string_view(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen)));
}

void MosquittoLink::on_publish(mosquitto*, void* self, int message_id) {
    auto* link = static_cast<MosquittoLink*>(self);
    if (link->handlers_.delivered) link->handlers_.delivered(message_id);
}
