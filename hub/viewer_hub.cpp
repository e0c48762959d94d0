#include "hub/viewer_hub.h"

#include <algorithm>
#include <utility>

#include "wire/viewer_stream.h"

namespace {

// Ticks from then to now on the wrapping 32-bit millisecond clock.
uint32_t elapsed(uint32_t then, uint32_t now) { return now - then; }

// The longest text one dot token takes: "@-2147483648,-2147483648 ".
constexpr std::size_t kLongestDotToken = 25;

}  // namespace

struct ViewerHub::Viewer {
    enum class Stage {
        undecided,   // joined, no hello yet and not silent long enough
        old_style,   // said nothing: one six-digit message per pass
        new_stream,  // said hello (or is a browser): exact messages, dots, catch-up
    };

    ViewerId id;
    std::string address;
    ViewerKind kind;
    std::unique_ptr<ViewerOutlet> outlet;
    Stage stage = Stage::undecided;
    uint32_t joined_at = 0;

    TallySlot counted;  // among its host's viewers
    TallySlot waiting;  // among the connections not yet viewers, while undecided

    std::string hello;  // the bytes of a begun hello
    uint32_t hello_began_at = 0;

    bool listed = false;        // in the hub's due_ or idle_ list
    bool writing = false;       // a write is in flight
    std::size_t in_flight = 0;  // its size
    bool wrote_any = false;     // some write has been started

    uint64_t next_sequence = 0;  // the next logged state this viewer gets
    // Old-style: when the last message was handed out; passes are counted from it.
    bool passed_before = false;
    uint32_t last_pass = 0;
    // New stream: whether the viewer lacks dots or the pose beyond what the
    // log can give it, and the number of the next dot it lacks.
    bool catching_up = false;
    std::size_t dots_sent = 0;
    // How many clears its picture has been through: fewer than the hub's,
    // and a catch-up must clear it first.
    uint64_t clears_seen = 0;
    // The stream version it said hello with (a page reads the latest), and
    // how many obstacles it has been sent (those that read them).
    int version = kOldestStreamVersion;
    std::size_t obstacles_sent = 0;
    // Single-client mode: its connection has failed, but the hub keeps it.
    bool gone = false;
};

ViewerHub::ViewerHub(const HubSettings& settings, Console& console) : settings_(settings), console_(console) {}

ViewerHub::~ViewerHub() = default;

std::optional<JoinRefusal> ViewerHub::refusal_for(const std::string& address, ViewerKind kind) const {
    const std::string host = host_of(address);
    if (viewers_.size() >= settings_.max_viewers) return JoinRefusal::full;
    if (by_host_->from(host) >= settings_.max_per_address) return JoinRefusal::per_address;
    if (kind == ViewerKind::stream) {
        if (waiting_->total() >= settings_.max_waiting) return JoinRefusal::waiting_full;
        if (waiting_->from(host) >= settings_.max_waiting_per_address) return JoinRefusal::waiting_per_address;
    }
    return std::nullopt;
}

std::optional<TallySlot> ViewerHub::wait(const std::string& address) {
    const std::string host = host_of(address);
    if (waiting_->total() >= settings_.max_waiting) {
        console_.print_limited(LineKind::refused,
                               "Connection from %s closed: %zu connections waiting already\n",
                               address.c_str(),
                               waiting_->total());
        return std::nullopt;
    }
    if (waiting_->from(host) >= settings_.max_waiting_per_address) {
        console_.print_limited(LineKind::refused,
                               "Connection from %s closed: %zu connections from %s waiting already\n",
                               address.c_str(),
                               waiting_->from(host),
                               host.c_str());
        return std::nullopt;
    }
    return TallySlot(waiting_, host);
}

std::optional<ViewerId> ViewerHub::join(std::string address, ViewerKind kind, std::unique_ptr<ViewerOutlet> outlet,
                                        uint32_t now) {
    if (const std::optional<JoinRefusal> refusal = refusal_for(address, kind)) {
        const std::string host = host_of(address);
        switch (*refusal) {
        case JoinRefusal::full:
            console_.print_limited(
                LineKind::refused, "Viewer %s refused: %zu viewers already\n", address.c_str(), viewers_.size());
            break;
        case JoinRefusal::per_address:
            console_.print_limited(LineKind::refused,
                                   "Viewer %s refused: %zu viewers from %s already\n",
                                   address.c_str(),
                                   by_host_->from(host),
                                   host.c_str());
            break;
        case JoinRefusal::waiting_full:
            console_.print_limited(LineKind::refused,
                                   "Viewer %s refused: %zu connections waiting already\n",
                                   address.c_str(),
                                   waiting_->total());
            break;
        case JoinRefusal::waiting_per_address:
            console_.print_limited(LineKind::refused,
                                   "Viewer %s refused: %zu connections from %s waiting already\n",
                                   address.c_str(),
                                   waiting_->from(host),
                                   host.c_str());
            break;
        }
        // A TCP peer refused for want of a viewer's seat is heard for a while,
        // so that a viewer which reads the reason gets it; pages, and peers
        // beyond the waiting limits (a flood), are closed at once.
        const bool seat = *refusal == JoinRefusal::full || *refusal == JoinRefusal::per_address;
        if (!seat || kind != ViewerKind::stream || refusals_.size() >= settings_.most_refusals_waiting) {
            outlet->close();
            return std::nullopt;
        }
        const ViewerId id = next_id_++;
        Refusal& heard = refusals_[id];
        heard.address = std::move(address);
        heard.outlet = std::move(outlet);
        heard.joined_at = now;
        heard.reason = *refusal == JoinRefusal::full ? kRefusedFull : kRefusedAddress;
        return id;
    }
    auto viewer = std::make_unique<Viewer>();
    viewer->id = next_id_++;
    viewer->address = std::move(address);
    viewer->kind = kind;
    viewer->outlet = std::move(outlet);
    viewer->joined_at = now;
    viewer->counted = TallySlot(by_host_, host_of(viewer->address));
    if (kind == ViewerKind::stream) viewer->waiting = TallySlot(waiting_, host_of(viewer->address));
    viewer->next_sequence = next_sequence_;  // an old-style peer gets what is published from now on
    if (kind == ViewerKind::web) {
        viewer->stage = Viewer::Stage::new_stream;
        viewer->catching_up = true;
        viewer->version = kStreamVersion;
        viewer->dots_sent = picture_start_;
        viewer->clears_seen = clears_;
        make_due(*viewer);
    }
    if (settings_.announce_viewers) console_.print("Viewer %s joined\n", viewer->address.c_str());
    const ViewerId id = viewer->id;
    if (viewer->stage != Viewer::Stage::new_stream) timed_.insert(id);
    viewers_.emplace(id, std::move(viewer));
    note_counts();
    return id;
}

void ViewerHub::received(ViewerId id, std::string_view bytes, uint32_t now) {
    if (refusal_received(id, bytes, now)) return;
    const auto found = viewers_.find(id);
    if (found == viewers_.end() || bytes.empty()) return;
    Viewer& viewer = *found->second;
    if (viewer.kind == ViewerKind::web) return drop(id, "a page may not send anything");
    if (viewer.stage == Viewer::Stage::new_stream) return drop(id, "sent bytes after its hello");
    // An old-style peer may still say hello as long as nothing was sent to it.
    if (viewer.stage == Viewer::Stage::old_style && viewer.wrote_any)
        return drop(id, "sent bytes after it was taken for an old-style peer");

    if (viewer.hello.empty()) viewer.hello_began_at = now;
    const std::size_t room = settings_.longest_hello + 1 - std::min(viewer.hello.size(), settings_.longest_hello);
    viewer.hello.append(bytes.substr(0, room));  // one byte past the limit is enough to refuse
    switch (judge_hello(viewer.hello, settings_.longest_hello)) {
    case HelloVerdict::incomplete:
        return;
    case HelloVerdict::refused:
        return drop(id, "sent something that is not a hello");
    case HelloVerdict::accepted:
        viewer.version = hello_version(viewer.hello);
        viewer.hello.clear();
        viewer.hello.shrink_to_fit();
        viewer.waiting.release();
        viewer.stage = Viewer::Stage::new_stream;
        viewer.catching_up = true;
        viewer.dots_sent = picture_start_;
        viewer.clears_seen = clears_;
        viewer.obstacles_sent = 0;
        timed_.erase(id);
        make_due(viewer);
        if (settings_.announce_viewers) console_.print("Viewer %s said hello\n", viewer.address.c_str());
        return;
    }
}

void ViewerHub::hung_up(ViewerId id) {
    end_refusal(id);
    const auto found = viewers_.find(id);
    if (found == viewers_.end()) return;
    if (settings_.keep_failed_viewers) {  // later writes fail and say so
        found->second->gone = true;
        return note_counts();
    }
    if (settings_.announce_viewers)
        console_.print_limited(LineKind::left, "Viewer %s left\n", found->second->address.c_str());
    found->second->outlet->close();
    forget(found);
}

void ViewerHub::written(ViewerId id, long sent, uint32_t /*now*/) {
    end_refusal(id);  // its one token is out (or could not be): done
    const auto found = viewers_.find(id);
    if (found == viewers_.end()) return;
    Viewer& viewer = *found->second;
    viewer.writing = false;
    viewer.in_flight = 0;
    console_.print("Sent %ld bytes\n", sent);
    if (sent < 0 && settings_.keep_failed_viewers) {
        viewer.gone = true;
        note_counts();
    } else if (sent < 0) {
        if (settings_.announce_viewers)
            console_.print_limited(LineKind::left, "Viewer %s left\n", viewer.address.c_str());
        viewer.outlet->close();
        return forget(found);
    }
    if (viewer.stage == Viewer::Stage::new_stream) make_due(viewer);
}

void ViewerHub::publish(HubState state) {
    if (on_published) on_published(state);
    const std::size_t dots_end = dots_base_ + dots_.size();
    LoggedState entry;
    entry.sequence = next_sequence_++;
    entry.clear = state.clear;
    entry.dots_begin = dots_end;
    if (state.clear) {
        picture_start_ = dots_end;
        ++clears_;
    } else {
        current_pose_ = state.exact_text;
        entry.legacy_text = std::move(state.legacy_text);
        // Encoded once here, for every viewer of the new stream alike.
        entry.live_text = std::move(state.exact_text);
        entry.live_text.reserve(entry.live_text.size() + state.new_dots.size() * kLongestDotToken);
        for (const CanvasPoint& painted : state.new_dots) append_dot_token(entry.live_text, painted);
        dots_.insert(dots_.end(), state.new_dots.begin(), state.new_dots.end());
    }
    entry.dots_end = dots_base_ + dots_.size();
    log_bytes_ += logged_size(entry);
    log_.push_back(std::move(entry));
    log_grew_ = true;
    // Every viewer that had all there was has something again.
    due_.insert(due_.end(), idle_.begin(), idle_.end());
    idle_.clear();
}

std::vector<CanvasPoint> ViewerHub::picture() const {
    return {dots_.begin() + static_cast<std::ptrdiff_t>(picture_start_ - dots_base_), dots_.end()};
}

void ViewerHub::service(uint32_t now) {
    expire_refusals(now);
    visited_ = timed_.size();
    std::vector<std::pair<ViewerId, const char*>> dropped;
    for (const ViewerId id : timed_) {
        Viewer& viewer = *viewers_.at(id);
        if (viewer.stage != Viewer::Stage::undecided) continue;
        if (!viewer.hello.empty()) {
            if (elapsed(viewer.hello_began_at, now) >= settings_.hello_deadline_ticks)
                dropped.emplace_back(id, "did not finish its hello in time");
        } else if (elapsed(viewer.joined_at, now) >= settings_.silent_peer_ticks) {
            viewer.stage = Viewer::Stage::old_style;
            viewer.waiting.release();
        }
    }
    for (const auto& [id, why] : dropped) drop(id, why);

    dropped.clear();
    for (const ViewerId id : timed_) {
        Viewer& viewer = *viewers_.at(id);
        if (viewer.stage == Viewer::Stage::old_style && !viewer.writing && !feed_old_style(viewer, now))
            dropped.emplace_back(id, "fell further behind than the log reaches");
    }
    for (const auto& [id, why] : dropped) drop(id, why);

    // Viewers of the new stream: only those with something due.
    std::vector<ViewerId> visiting;
    visiting.swap(due_);
    for (const ViewerId id : visiting) {
        const auto found = viewers_.find(id);
        if (found == viewers_.end()) continue;  // gone since it was listed
        Viewer& viewer = *found->second;
        ++visited_;
        viewer.listed = false;
        if (viewer.writing) continue;  // listed again when its write ends
        feed_new_stream(viewer);
        if (!viewer.writing) {
            viewer.listed = true;
            idle_.push_back(id);
        }
    }
    // Trimming looks at every viewer, so it runs once for each round of
    // publishing rather than at every wake-up; and while dots from before a
    // clear are kept for a viewer behind, so that they go once none needs them.
    if (log_grew_ || log_bytes_ > settings_.log_budget || stale_dots() > 0) trim_log();
    log_grew_ = false;
}

std::optional<uint32_t> ViewerHub::next_deadline() const {
    // Deadlines lie less than half the clock's range apart, so the signed
    // difference tells which comes first, also across the wrap.
    std::optional<uint32_t> soonest;
    auto consider = [&](uint32_t tick) {
        if (!soonest || static_cast<int32_t>(tick - *soonest) < 0) soonest = tick;
    };
    for (const auto& [id, refusal] : refusals_) {
        (void)id;
        consider(refusal.told ? refusal.told_at + settings_.refusal_hello_ticks
                              : refusal.joined_at + settings_.refusal_hello_ticks);
    }
    for (const ViewerId id : timed_) {
        const Viewer* viewer = viewers_.at(id).get();
        switch (viewer->stage) {
        case Viewer::Stage::undecided:
            consider(viewer->hello.empty() ? viewer->joined_at + settings_.silent_peer_ticks
                                           : viewer->hello_began_at + settings_.hello_deadline_ticks);
            break;
        case Viewer::Stage::old_style:
            if (!viewer->writing && viewer->next_sequence < next_sequence_ && viewer->passed_before)
                consider(viewer->last_pass + settings_.old_style_pass_ticks + 1);
            break;
        case Viewer::Stage::new_stream:
            break;
        }
    }
    return soonest;
}

std::size_t ViewerHub::bytes_held_for(ViewerId id) const {
    const auto found = viewers_.find(id);
    if (found == viewers_.end()) return 0;
    return sizeof(Viewer) + found->second->address.capacity() + found->second->hello.capacity() +
           found->second->in_flight;
}

void ViewerHub::drop(ViewerId id, const char* why) {
    const auto found = viewers_.find(id);
    if (found == viewers_.end()) return;
    console_.print_limited(LineKind::closed, "Viewer %s closed: %s\n", found->second->address.c_str(), why);
    found->second->outlet->close();
    forget(found);
}

void ViewerHub::forget(std::map<ViewerId, std::unique_ptr<Viewer>>::iterator found) {
    timed_.erase(found->first);
    viewers_.erase(found);
    note_counts();
    // Ids of viewers gone are skipped when met; only a long quiet spell of
    // viewers coming and going could pile them up in the idle list.
    if (idle_.size() > 2 * viewers_.size() + 16) {
        idle_.erase(std::remove_if(idle_.begin(), idle_.end(), [this](ViewerId id) { return viewers_.count(id) == 0; }),
                    idle_.end());
    }
}

void ViewerHub::make_due(Viewer& viewer) {
    if (viewer.listed) return;
    viewer.listed = true;
    due_.push_back(viewer.id);
}

ViewerCounts ViewerHub::counts() const {
    ViewerCounts counts;
    for (const auto& [id, viewer] : viewers_) {
        (void)id;
        if (viewer->gone) continue;
        ++(viewer->kind == ViewerKind::web ? counts.browser : counts.desktop);
    }
    return counts;
}

void ViewerHub::note_counts() {
    const ViewerCounts now_counts = counts();
    if (now_counts == reported_counts_) return;
    reported_counts_ = now_counts;
    if (on_counts_changed) on_counts_changed(now_counts);
}

bool ViewerHub::refusal_received(ViewerId id, std::string_view bytes, uint32_t now) {
    const auto found = refusals_.find(id);
    if (found == refusals_.end()) return false;
    Refusal& refusal = found->second;
    if (refusal.told || bytes.empty()) return true;  // closed once its token is out
    const std::size_t room = settings_.longest_hello + 1 - std::min(refusal.hello.size(), settings_.longest_hello);
    refusal.hello.append(bytes.substr(0, room));
    switch (judge_hello(refusal.hello, settings_.longest_hello)) {
    case HelloVerdict::incomplete:
        return true;
    case HelloVerdict::refused:
        end_refusal(id);
        return true;
    case HelloVerdict::accepted:
        break;
    }
    // Only a viewer that reads the token is sent it: any other closes as before.
    if (hello_version(refusal.hello) < kRefusalStreamVersion) {
        end_refusal(id);
        return true;
    }
    refusal.told = true;
    refusal.told_at = now;  // a peer that does not take six bytes is closed a while later
    refusal.outlet->write(format_refusal_token(refusal.reason));
    return true;
}

void ViewerHub::end_refusal(ViewerId id) {
    const auto found = refusals_.find(id);
    if (found == refusals_.end()) return;
    found->second.outlet->close();
    refusals_.erase(found);
}

void ViewerHub::expire_refusals(uint32_t now) {
    std::vector<ViewerId> expired;
    for (const auto& [id, refusal] : refusals_) {
        const uint32_t from = refusal.told ? refusal.told_at : refusal.joined_at;
        if (elapsed(from, now) >= settings_.refusal_hello_ticks) expired.push_back(id);
    }
    for (const ViewerId id : expired) end_refusal(id);
}

const ViewerHub::LoggedState* ViewerHub::logged(uint64_t sequence) const {
    if (log_.empty() || sequence < log_.front().sequence || sequence > log_.back().sequence) return nullptr;
    return &log_[sequence - log_.front().sequence];
}

std::size_t ViewerHub::logged_size(const LoggedState& state) {
    return sizeof(LoggedState) + state.legacy_text.capacity() + state.live_text.capacity();
}

void ViewerHub::start_write(Viewer& viewer, std::string bytes) {
    viewer.writing = true;
    viewer.wrote_any = true;
    viewer.in_flight = bytes.size();
    viewer.outlet->write(std::move(bytes));
}

void ViewerHub::feed_new_stream(Viewer& viewer) {
    std::string out;
    const std::size_t limit = settings_.write_limit;
    if (!viewer.catching_up && viewer.next_sequence < next_sequence_ && !logged(viewer.next_sequence)) {
        // Behind the log's reach: what it lacks is its dots and the pose.
        viewer.catching_up = true;
    }
    if (viewer.catching_up) {
        // A picture from before a clear is cleared first (by those that read
        // the token; older viewers keep their dots and get those painted since).
        if (viewer.clears_seen != clears_) {
            if (viewer.version >= kClearStreamVersion) out += kClearToken;
            viewer.clears_seen = clears_;
            viewer.dots_sent = picture_start_;
        }
        // The obstacles first, once: a later catch-up (after a stall) has them sent.
        if (viewer.version >= kObstacleStreamVersion) {
            while (viewer.obstacles_sent < obstacles_.size() &&
                   (out.empty() || out.size() + kLongestObstacleToken <= limit))
                append_obstacle_token(out, obstacles_[viewer.obstacles_sent++]);
            if (viewer.obstacles_sent < obstacles_.size()) return start_write(viewer, std::move(out));
        }
        const std::size_t dots_end = dots_base_ + dots_.size();
        while (viewer.dots_sent < dots_end && out.size() + kLongestDotToken <= limit)
            append_dot_token(out, dot(viewer.dots_sent++));
        if (viewer.dots_sent < dots_end) return start_write(viewer, std::move(out));
        out += current_pose_;
        viewer.next_sequence = next_sequence_;
        viewer.catching_up = false;
    }
    // Live: every state it has not had, each with the dots its move painted,
    // and every clear in its place.
    while (viewer.next_sequence < next_sequence_) {
        const LoggedState& state = *logged(viewer.next_sequence);
        const bool clear_token = state.clear && viewer.version >= kClearStreamVersion;
        const std::size_t size = (clear_token ? kClearToken.size() : 0) + state.live_text.size();
        if (!out.empty() && out.size() + size > limit) break;
        if (clear_token) out += kClearToken;
        if (state.clear) ++viewer.clears_seen;
        out += state.live_text;
        viewer.dots_sent = state.dots_end;
        ++viewer.next_sequence;
    }
    if (!out.empty()) start_write(viewer, std::move(out));
}

bool ViewerHub::feed_old_style(Viewer& viewer, uint32_t now) {
    // A clear has no old-style form: such a peer keeps the dots it painted.
    while (viewer.next_sequence < next_sequence_) {
        const LoggedState* state = logged(viewer.next_sequence);
        if (!state) return false;
        if (!state->clear) break;
        ++viewer.next_sequence;
    }
    if (viewer.next_sequence >= next_sequence_) return true;
    // Ticks count whole milliseconds: only a tick more than the pass makes
    // sure that a whole pass has gone by since the last send.
    if (viewer.passed_before && elapsed(viewer.last_pass, now) <= settings_.old_style_pass_ticks) return true;
    const LoggedState* state = logged(viewer.next_sequence);
    if (!state) return false;
    ++viewer.next_sequence;
    viewer.passed_before = true;
    viewer.last_pass = now;
    start_write(viewer, state->legacy_text);
    return true;
}

void ViewerHub::trim_log() {
    // Keep what the slowest viewer still needs from the log and the latest
    // state (the pose a catch-up ends with), within the budget.
    uint64_t needed = next_sequence_;
    for (const auto& [id, viewer] : viewers_) {
        (void)id;
        if (viewer->stage == Viewer::Stage::new_stream && viewer->catching_up) continue;
        needed = std::min(needed, viewer->next_sequence);
    }
    while (log_.size() > 1 && (log_.front().sequence < needed || log_over_budget())) {
        log_bytes_ -= logged_size(log_.front());
        log_.pop_front();
    }
    // Dots before the picture are kept only for the logged states that hold them.
    const std::size_t kept_from = log_.empty() ? picture_start_ : std::min(picture_start_, log_.front().dots_begin);
    if (kept_from > dots_base_) {
        dots_.erase(dots_.begin(), dots_.begin() + static_cast<std::ptrdiff_t>(kept_from - dots_base_));
        dots_base_ = kept_from;
        if (dots_.empty()) std::deque<CanvasPoint>().swap(dots_);  // a cleared picture gives its memory back
    }
}

bool ViewerHub::log_over_budget() const {
    // The dots from before a clear that the log still holds count too.
    const std::size_t first = log_.empty() ? picture_start_ : std::min(picture_start_, log_.front().dots_begin);
    const std::size_t stale = (picture_start_ - first) * sizeof(CanvasPoint);
    return log_bytes_ > settings_.log_budget || stale > settings_.log_budget - log_bytes_;
}
