/*
 * Keeps one MQTT session fed from a background thread. Callers put items into feed_ under mutex_
 * and then write to an eventfd; run() wakes, takes what is due, hands it to the link once the lock
 * is released, and sleeps in poll until a wake, socket activity or the next deadline. The link's
 * handlers run on that same thread and take mutex_ themselves, so the link must not be called with
 * the lock held.
 */
#include "mqtt/broker_publisher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "mqtt/feed_payload.h"
#include "mqtt/mosquitto_link.h"

namespace {

// The count wraps about every 49.7 days, so times are compared by their difference and not with <
// or >.
uint32_t now_ms() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The signed difference survives the wrap: at 0xFFFFFFF0 and now 0x10 give 32, so the time has
// come. This holds for times less than about 24.8 days apart.
bool has_come(uint32_t at, uint32_t now) { return static_cast<int32_t>(now - at) >= 0; }

// Clamped at 0 because poll takes a negative timeout as no limit.
int wait_until(uint32_t at, uint32_t now) {
    const int32_t wait = static_cast<int32_t>(at - now);
    return wait > 0 ? wait : 0;
}

}  // namespace

// feed_ reads settings_ after the move, which works because settings_ is declared before feed_ in
// the class.
BrokerPublisher::BrokerPublisher(PublisherSettings settings, Console& console)
    : settings_(std::move(settings)),
      console_(console),
      feed_(settings_.name, make_run_name(), settings_.obstacles, settings_.feed),
      wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

BrokerPublisher::~BrokerPublisher() {
    stop();
    if (wake_fd_ >= 0) close(wake_fd_);
}

void BrokerPublisher::start() {
    thread_ = std::thread([this] { run(); });
}

void BrokerPublisher::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    wake();
    thread_.join();
}

void BrokerPublisher::wake() {
    const uint64_t one = 1;
    if (wake_fd_ >= 0 && write(wake_fd_, &one, sizeof one) < 0) {
        // The counter is full: the thread is woken already.
    }
}

void BrokerPublisher::publish_state(std::string_view exact_text, const std::vector<CanvasPoint>& new_dots) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        feed_.publish_state(exact_text, new_dots);
    }
    // The eventfd keeps the wake if the thread is not in poll yet, so an item added just after
    // take() does not wait for the timeout.
    wake();
}

void BrokerPublisher::publish_clear() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        feed_.publish_clear();
    }
    wake();
}

void BrokerPublisher::run() {
    const std::string where = broker_text(settings_.broker);
    const std::string root = "tintlimb/" + settings_.name + "/";
    std::map<int, std::size_t> unacked;  // message id -> bytes, until the broker has taken it
    std::size_t unacked_bytes = 0;
    ReconnectBackoff backoff;
    bool failing = false;  // in an episode of failed attempts: its line is printed
    bool ever_connected = false;
    uint32_t attempt_at = now_ms();
    bool attempt_due = true;

    LinkHandlers handlers;
    handlers.connected = [&] {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            feed_.connected();
        }
        backoff.reset();
        unacked.clear();
        unacked_bytes = 0;
        console_.print("%s the MQTT broker at %s as %s\n",
                       ever_connected ? "Publishing again to" : "Publishing to",
                       where.c_str(),
                       root.c_str());
        ever_connected = true;
        failing = false;
    };
    handlers.lost = [&](const std::string& why) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            feed_.disconnected();
        }
        unacked.clear();
        unacked_bytes = 0;
        if (!failing)
            console_.print("The MQTT broker at %s cannot be reached (%s): trying again in the background\n",
                           where.c_str(),
                           why.c_str());
        failing = true;
        attempt_at = now_ms() + backoff.next_wait_ms();
        attempt_due = true;
    };
    handlers.delivered = [&](int id) {
        const auto found = unacked.find(id);
        // An id from a session already written off is skipped, so its bytes are not subtracted
        // twice.
        if (found == unacked.end()) return;
        unacked_bytes -= found->second;
        unacked.erase(found);
    };
    std::optional<FeedMessage> will;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        will = feed_.last_will();
    }
    MosquittoLink link("tintlimb-server-" + settings_.name + "-" + feed_.run().substr(0, 8),
                       settings_.broker,
                       settings_.login,
                       will,
                       handlers);

    while (!stopping_) {
        uint32_t now = now_ms();
        if (attempt_due && has_come(attempt_at, now)) {
            // Cleared before connect(), which may call lost at once; lost sets attempt_due again,
            // and clearing it afterwards would cancel the retry.
            attempt_due = false;
            link.connect();
        }
        std::vector<FeedMessage> due;
        std::optional<uint32_t> deadline;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            due = feed_.take(now, unacked_bytes);
            deadline = feed_.next_deadline();
        }
        for (const FeedMessage& message : due) {
            int id = 0;
            if (link.publish(message, 1, &id)) {
                unacked[id] = message.payload.size();
                unacked_bytes += message.payload.size();
            }
        }

        // At most a second, so that housekeeping keeps its pace; a deadline 250 ms off with a
        // retry 4000 ms off gives 250.
        int timeout = 1000;
        if (deadline) timeout = std::min(timeout, wait_until(*deadline, now));
        if (attempt_due) timeout = std::min(timeout, wait_until(attempt_at, now));
        pollfd watched[2] = {{wake_fd_, POLLIN, 0}, {link.socket(), 0, 0}};
        // POLLOUT is asked for only with output waiting; an idle socket is nearly always writable,
        // and poll would return at once every round.
        if (watched[1].fd >= 0) watched[1].events = static_cast<short>(POLLIN | (link.wants_write() ? POLLOUT : 0));
        if (poll(watched, 2, timeout) < 0) continue;
        if (watched[0].revents & POLLIN) {
            uint64_t count;
            if (read(wake_fd_, &count, sizeof count) < 0) {
                // Nothing was waiting after all.
            }
        }
        if (watched[1].fd >= 0 && (watched[1].revents & (POLLIN | POLLERR | POLLHUP))) link.readable();
        if (watched[1].fd >= 0 && (watched[1].revents & POLLOUT)) link.writable();
        link.housekeeping();
    }

    // After a clean disconnect the broker drops the will unsent, so the same message is published
    // by hand first.
    if (link.is_connected()) {
        FeedMessage offline = will.value();
        link.publish(offline, 1);
        link.disconnect();
    }
}
