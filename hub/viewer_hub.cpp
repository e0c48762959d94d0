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

    std::string hello;  // the bytes of a begun hello
    uint32_t hello_began_at = 0;

    bool listed = false;        // in the hub's due_ or waiting_ list
    bool writing = false;       // a write is in flight
    std::size_t in_flight = 0;  // its size
    bool wrote_any = false;     // some write has been started

    uint64_t next_sequence = 0;  // the next logged state this viewer gets
    // Old-style: when the last message was handed out; passes are counted from it.
    bool passed_before = false;
    uint32_t last_pass = 0;
    // New stream: whether the viewer lacks dots or the pose beyond what the
    // log can give it, and how many dots of the picture it has.
    bool catching_up = false;
    std::size_t dots_sent = 0;
    // The stream version it said hello with (a page reads the latest), and
    // how many obstacles it has been sent (those that read them).
    int version = kOldestStreamVersion;
    std::size_t obstacles_sent = 0;
};

ViewerHub::ViewerHub(const HubSettings& settings, Console& console) : settings_(settings), console_(console) {}

ViewerHub::~ViewerHub() = default;

std::optional<ViewerId> ViewerHub::join(std::string address, ViewerKind kind, std::unique_ptr<ViewerOutlet> outlet,
                                        uint32_t now) {
    if (viewers_.size() >= settings_.max_viewers) {
        console_.print("Viewer %s refused: %zu viewers already\n", address.c_str(), viewers_.size());
        outlet->close();
        return std::nullopt;
    }
    auto viewer = std::make_unique<Viewer>();
    viewer->id = next_id_++;
    viewer->address = std::move(address);
    viewer->kind = kind;
    viewer->outlet = std::move(outlet);
    viewer->joined_at = now;
    viewer->next_sequence = next_sequence_;  // an old-style peer gets what is published from now on
    if (kind == ViewerKind::web) {
        viewer->stage = Viewer::Stage::new_stream;
        viewer->catching_up = true;
        viewer->version = kStreamVersion;
        make_due(*viewer);
    }
    if (settings_.announce_viewers) console_.print("Viewer %s joined\n", viewer->address.c_str());
    const ViewerId id = viewer->id;
    if (viewer->stage != Viewer::Stage::new_stream) timed_.insert(id);
    viewers_.emplace(id, std::move(viewer));
    return id;
}

void ViewerHub::received(ViewerId id, std::string_view bytes, uint32_t now) {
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
        viewer.stage = Viewer::Stage::new_stream;
        viewer.catching_up = true;
        viewer.dots_sent = 0;
        viewer.obstacles_sent = 0;
        timed_.erase(id);
        make_due(viewer);
        if (settings_.announce_viewers) console_.print("Viewer %s said hello\n", viewer.address.c_str());
        return;
    }
}

void ViewerHub::hung_up(ViewerId id) {
    const auto found = viewers_.find(id);
    if (found == viewers_.end()) return;
    if (settings_.keep_failed_viewers) return;  // later writes fail and say so
    if (settings_.announce_viewers) console_.print("Viewer %s left\n", found->second->address.c_str());
    found->second->outlet->close();
    forget(found);
}

void ViewerHub::written(ViewerId id, long sent, uint32_t /*now*/) {
    const auto found = viewers_.find(id);
    if (found == viewers_.end()) return;
    Viewer& viewer = *found->second;
    viewer.writing = false;
    viewer.in_flight = 0;
    console_.print("Sent %ld bytes\n", sent);
    if (sent < 0 && !settings_.keep_failed_viewers) {
        if (settings_.announce_viewers) console_.print("Viewer %s left\n", viewer.address.c_str());
        viewer.outlet->close();
        return forget(found);
    }
    if (viewer.stage == Viewer::Stage::new_stream) make_due(viewer);
}

void ViewerHub::publish(HubState state) {
    LoggedState entry;
    entry.sequence = next_sequence_++;
    entry.legacy_text = std::move(state.legacy_text);
    entry.live_text = std::move(state.exact_text);
    entry.message_size = entry.live_text.size();
    entry.live_text.reserve(entry.message_size + state.new_dots.size() * kLongestDotToken);
    for (const CanvasPoint& dot : state.new_dots) append_dot_token(entry.live_text, dot);
    entry.dots_begin = picture_.size();
    picture_.insert(picture_.end(), state.new_dots.begin(), state.new_dots.end());
    entry.dots_end = picture_.size();
    log_bytes_ += logged_size(entry);
    log_.push_back(std::move(entry));
    log_grew_ = true;
    // Every viewer that had all there was has something again.
    due_.insert(due_.end(), waiting_.begin(), waiting_.end());
    waiting_.clear();
}

void ViewerHub::service(uint32_t now) {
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
            waiting_.push_back(id);
        }
    }
    // Trimming looks at every viewer, so it runs once for each round of
    // publishing rather than at every wake-up.
    if (log_grew_ || log_bytes_ > settings_.log_budget) trim_log();
    log_grew_ = false;
}

std::optional<uint32_t> ViewerHub::next_deadline() const {
    // Deadlines lie less than half the clock's range apart, so the signed
    // difference tells which comes first, also across the wrap.
    std::optional<uint32_t> soonest;
    auto consider = [&](uint32_t tick) {
        if (!soonest || static_cast<int32_t>(tick - *soonest) < 0) soonest = tick;
    };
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
    console_.print("Viewer %s closed: %s\n", found->second->address.c_str(), why);
    found->second->outlet->close();
    forget(found);
}

void ViewerHub::forget(std::map<ViewerId, std::unique_ptr<Viewer>>::iterator found) {
    timed_.erase(found->first);
    viewers_.erase(found);
    // Ids of viewers gone are skipped when met; only a long quiet spell of
    // viewers coming and going could pile them up in the waiting list.
    if (waiting_.size() > 2 * viewers_.size() + 16) {
        waiting_.erase(
            std::remove_if(waiting_.begin(), waiting_.end(), [this](ViewerId id) { return viewers_.count(id) == 0; }),
            waiting_.end());
    }
}

void ViewerHub::make_due(Viewer& viewer) {
    if (viewer.listed) return;
    viewer.listed = true;
    due_.push_back(viewer.id);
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
        // The obstacles first, once: a later catch-up (after a stall) has them sent.
        if (viewer.version >= kObstacleStreamVersion) {
            while (viewer.obstacles_sent < obstacles_.size() &&
                   (out.empty() || out.size() + kLongestObstacleToken <= limit))
                append_obstacle_token(out, obstacles_[viewer.obstacles_sent++]);
            if (viewer.obstacles_sent < obstacles_.size()) return start_write(viewer, std::move(out));
        }
        while (viewer.dots_sent < picture_.size() && out.size() + kLongestDotToken <= limit)
            append_dot_token(out, picture_[viewer.dots_sent++]);
        if (viewer.dots_sent < picture_.size()) return start_write(viewer, std::move(out));
        if (!log_.empty()) out.append(log_.back().live_text, 0, log_.back().message_size);  // the current pose
        viewer.next_sequence = next_sequence_;
        viewer.catching_up = false;
    }
    // Live: every state it has not had, each with the dots its move painted.
    while (viewer.next_sequence < next_sequence_) {
        const LoggedState& state = *logged(viewer.next_sequence);
        if (!out.empty() && out.size() + state.live_text.size() > limit) break;
        out += state.live_text;
        viewer.dots_sent = state.dots_end;
        ++viewer.next_sequence;
    }
    if (!out.empty()) start_write(viewer, std::move(out));
}

bool ViewerHub::feed_old_style(Viewer& viewer, uint32_t now) {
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
    while (log_.size() > 1 && (log_.front().sequence < needed || log_bytes_ > settings_.log_budget)) {
        log_bytes_ -= logged_size(log_.front());
        log_.pop_front();
    }
}
