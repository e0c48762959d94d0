#include "mqtt/broker_feed.h"

#include <utility>

#include "arm/arm.h"
#include "mqtt/feed_payload.h"
#include "wire/viewer_stream.h"

BrokerFeed::BrokerFeed(const std::string& name, std::string run, const std::vector<CanvasObstacle>& obstacles,
                       FeedSettings settings)
    : topics_(feed_topics(name)),
      run_(std::move(run)),
      settings_(settings),
      pose_(format_exact_joint_state(make_start_arm(), false)) {
    for (const CanvasObstacle& obstacle : obstacles) append_obstacle_token(obstacle_tokens_, obstacle);
    // The obstacle set is the run's first item; it is fixed before anything
    // is published, so every snapshot holds it too.
    if (!obstacles.empty()) sequence_ = 1;
}

void BrokerFeed::publish_state(std::string_view exact_text, const std::vector<CanvasPoint>& new_dots) {
    ++sequence_;
    pose_.assign(exact_text.begin(), exact_text.end());
    const std::size_t first = dot_tokens_.size();
    for (const CanvasPoint& dot : new_dots) append_dot_token(dot_tokens_, dot);
    if (!connected_) return;
    std::string payload = format_feed_header(run_, sequence_);
    payload += exact_text;
    payload.append(dot_tokens_, first, std::string::npos);
    add_live(std::move(payload));
}

void BrokerFeed::publish_clear() {
    ++sequence_;
    std::string().swap(dot_tokens_);
    clear_pending_ = true;
    if (connected_) add_live(format_feed_header(run_, sequence_) + std::string(kClearToken));
}

void BrokerFeed::add_live(std::string payload) {
    if (resync_) {
        ++dropped_;  // the coming snapshot holds it
        return;
    }
    outbox_bytes_ += payload.size();
    outbox_.push_back(std::move(payload));
    if (outbox_bytes_ > settings_.backlog_budget) {
        dropped_ += outbox_.size();
        outbox_.clear();
        outbox_bytes_ = 0;
        resync_ = true;
    }
}

void BrokerFeed::connected() {
    connected_ = true;
    status_due_ = true;
    resync_ = true;
}

void BrokerFeed::disconnected() {
    connected_ = false;
    status_due_ = false;
    outbox_.clear();
    outbox_bytes_ = 0;
}

std::string BrokerFeed::snapshot() const {
    std::string payload = format_feed_header(run_, sequence_);
    payload.reserve(payload.size() + obstacle_tokens_.size() + dot_tokens_.size() + pose_.size());
    payload += obstacle_tokens_;
    payload += dot_tokens_;
    payload += pose_;
    return payload;
}

void BrokerFeed::add_snapshot(std::vector<FeedMessage>& out, uint32_t now) {
    out.push_back({topics_.picture, snapshot(), true});
    // A viewer that lost the last live messages learns from this that it is
    // behind, and takes the snapshot just retained.
    out.push_back({topics_.live, format_feed_header(run_, sequence_), false});
    snapshot_sequence_ = sequence_;
    snapshot_at_ = now;
    snapshot_ever_ = true;
    clear_pending_ = false;
}

std::vector<FeedMessage> BrokerFeed::take(uint32_t now, std::size_t backlog) {
    std::vector<FeedMessage> out;
    if (!connected_) return out;
    if (backlog + outbox_bytes_ > settings_.backlog_budget) {
        // The broker does not keep up: what waits here is dropped, and a
        // snapshot replaces it once the broker has taken what it has.
        dropped_ += outbox_.size();
        outbox_.clear();
        outbox_bytes_ = 0;
        resync_ = true;
        return out;
    }
    if (status_due_) {
        out.push_back({topics_.status, format_status_online(run_), true});
        status_due_ = false;
    }
    if (resync_) {
        outbox_.clear();
        outbox_bytes_ = 0;
        resync_ = false;
        add_snapshot(out, now);
        return out;
    }
    // Everything that waits leaves as few messages as it fits in, one item a
    // line, at most once per live interval: a broker's work goes by the
    // message, and each of its subscribers costs it one write per message.
    const bool live_due =
        !outbox_.empty() && (!live_ever_ || now - live_at_ >= settings_.live_interval_ms || clear_pending_);
    if (!outbox_.empty() && !live_due) return out;  // the snapshot, if due, follows them
    if (live_due) {
        live_at_ = now;
        live_ever_ = true;
    }
    for (std::string& payload : outbox_) {
        if (!out.empty() && out.back().topic == topics_.live && !out.back().payload.empty() &&
            out.back().payload.size() + 1 + payload.size() <= kLongestLiveMessage) {
            out.back().payload += '\n';
            out.back().payload += payload;
        } else {
            out.push_back({topics_.live, std::move(payload), false});
        }
    }
    outbox_.clear();
    outbox_bytes_ = 0;
    const bool lagging = sequence_ != snapshot_sequence_;
    if (clear_pending_ || (lagging && (!snapshot_ever_ || now - snapshot_at_ >= settings_.snapshot_interval_ms)))
        add_snapshot(out, now);
    return out;
}

std::optional<uint32_t> BrokerFeed::next_deadline() const {
    if (!connected_) return std::nullopt;
    std::optional<uint32_t> next;
    if (sequence_ != snapshot_sequence_) next = snapshot_at_ + settings_.snapshot_interval_ms;
    if (!outbox_.empty()) {
        const uint32_t live = live_at_ + settings_.live_interval_ms;
        if (!next || static_cast<int32_t>(live - *next) < 0) next = live;
    }
    return next;
}

FeedMessage BrokerFeed::last_will() const { return {topics_.status, std::string(kStatusOffline), true}; }

uint32_t ReconnectBackoff::next_wait_ms() {
    wait_ms_ = wait_ms_ == 0 ? 250 : (wait_ms_ >= 4000 ? 8000 : wait_ms_ * 2);
    return wait_ms_;
}
