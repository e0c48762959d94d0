// The server's side of a broker: a thread of its own that owns the session
// with the broker and hands it what the BrokerFeed gives. The network
// thread only adds each published item to the feed under a lock and wakes
// this thread, so a broker that is slow, down or gone never holds the
// window, the viewers or the control port. A lost session is tried again
// with back-off (ReconnectBackoff), with one console line per episode.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "arm/canvas_obstacle.h"
#include "arm/canvas_point.h"
#include "mqtt/broker_feed.h"
#include "mqtt/mqtt_options.h"
#include "platform/console.h"

struct PublisherSettings {
    BrokerAddress broker;
    std::string name;  // the NAME of tintlimb/NAME/...
    std::optional<BrokerCredentials> login;
    std::vector<CanvasObstacle> obstacles;
    FeedSettings feed;
};

class BrokerPublisher {
public:
    BrokerPublisher(PublisherSettings settings, Console& console);
    ~BrokerPublisher();
    BrokerPublisher(const BrokerPublisher&) = delete;
    BrokerPublisher& operator=(const BrokerPublisher&) = delete;

    void start();
    // Says offline (when a session is up), ends the session and the thread.
    void stop();

    // Any thread: an item published to the viewers, in publishing order.
    void publish_state(std::string_view exact_text, const std::vector<CanvasPoint>& new_dots);
    void publish_clear();

private:
    void run();
    void wake();

    PublisherSettings settings_;
    Console& console_;
    std::mutex mutex_;  // guards feed_
    BrokerFeed feed_;
    int wake_fd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
