#include "hub/viewer_hub.h"

#include <algorithm>
#include <utility>

#include "hub/greeting.h"
#include "hub/ticks.h"
#include "hub/viewer_feed.h"
#include "wire/viewer_stream.h"

struct ViewerHub::Viewer {
    Viewer(ViewerId id, std::string address, ViewerKind kind, std::unique_ptr<ViewerOutlet> outlet, uint32_t now)
        : id(id), address(std::move(address)), outlet(std::move(outlet)), greeting(kind, now) {}

    ViewerId id;
    std::string address;
    std::unique_ptr<ViewerOutlet> outlet;
    Greeting greeting;  // its kind, its stage and a begun hello

    TallySlot counted;  // among its host's viewers
    TallySlot waiting;  // among the connections not yet viewers, while undecided

    bool listed = false;        // in the hub's due_ or idle_ list
    bool writing = false;       // a write is in flight
    std::size_t in_flight = 0;  // its size
    bool wrote_any = false;     // some write has been started

    FeedPosition feed;  // where it is in what was published
    // Single-client mode: its connection has failed, but the hub keeps it.
    bool gone = false;
};

ViewerHub::ViewerHub(const HubSettings& settings, Console& console) : settings_(settings), console_(console) {}

ViewerHub::~ViewerHub() = default;

std::optional<JoinRefusal> ViewerHub::refusal_for(const std::string& address, ViewerKind kind) const {
    return admission_.refusal_for(address, kind);
}

std::optional<TallySlot> ViewerHub::wait(const std::string& address) { return admission_.wait(address); }

std::optional<ViewerId> ViewerHub::join(std::string address, ViewerKind kind, std::unique_ptr<ViewerOutlet> outlet,
                                        uint32_t now) {
    if (const std::optional<JoinRefusal> refusal = refusal_for(address, kind))
        return refuse(address, kind, *refusal, std::move(outlet), now);
    auto viewer = std::make_unique<Viewer>(next_id_++, std::move(address), kind, std::move(outlet), now);
    viewer->counted = admission_.seat(viewer->address);
    if (kind == ViewerKind::stream) viewer->waiting = admission_.waiting_slot(viewer->address);
    viewer->feed.next_sequence = log_.next_sequence();  // an old-style peer gets what is published from now on
    if (kind == ViewerKind::web) {
        start_new_stream(viewer->feed, kStreamVersion, log_);
        make_due(*viewer);
    }
    if (settings_.announce_viewers) console_.print("Viewer %s joined\n", viewer->address.c_str());
    const ViewerId id = viewer->id;
    if (viewer->greeting.stage() != Greeting::Stage::new_stream) timed_.insert(id);
    viewers_.emplace(id, std::move(viewer));
    note_counts();
    return id;
}

std::optional<ViewerId> ViewerHub::refuse(const std::string& address, ViewerKind kind, JoinRefusal refusal,
                                          std::unique_ptr<ViewerOutlet> outlet, uint32_t now) {
    admission_.report_refusal(address, refusal);
    // A TCP peer refused for want of a viewer's seat is heard for a while,
    // so that a viewer which reads the reason gets it; pages, and peers
    // beyond the waiting limits (a flood), are closed at once.
    const bool seat = refusal == JoinRefusal::full || refusal == JoinRefusal::per_address;
    if (!seat || kind != ViewerKind::stream || !refused_.has_room()) {
        outlet->close();
        return std::nullopt;
    }
    const ViewerId id = next_id_++;
    refused_.hear(id, refusal, std::move(outlet), now);
    return id;
}

void ViewerHub::received(ViewerId id, std::string_view bytes, uint32_t now) {
    if (refused_.received(id, bytes, now)) return;
    const auto found = viewers_.find(id);
    if (found == viewers_.end() || bytes.empty()) return;
    Viewer& viewer = *found->second;
    const Greeting::Heard heard = viewer.greeting.received(bytes, viewer.wrote_any, settings_, now);
    switch (heard.outcome) {
    case Greeting::Heard::Outcome::waiting:
        return;
    case Greeting::Heard::Outcome::closed:
        return drop(id, heard.why);
    case Greeting::Heard::Outcome::said_hello:
        return take_hello(viewer, heard.version);
    }
}

void ViewerHub::take_hello(Viewer& viewer, int version) {
    viewer.waiting.release();
    start_new_stream(viewer.feed, version, log_);
    timed_.erase(viewer.id);
    make_due(viewer);
    if (settings_.announce_viewers) console_.print("Viewer %s said hello\n", viewer.address.c_str());
}

void ViewerHub::hung_up(ViewerId id) {
    refused_.end(id);
    const auto found = viewers_.find(id);
    if (found == viewers_.end()) return;
    if (settings_.keep_failed_viewers) {  // later writes fail and say so
        found->second->gone = true;
        return note_counts();
    }
    leave(found);
}

void ViewerHub::written(ViewerId id, long sent, uint32_t /*now*/) {
    refused_.end(id);  // its one token is out (or could not be): done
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
        return leave(found);
    }
    if (viewer.greeting.stage() == Greeting::Stage::new_stream) make_due(viewer);
}

void ViewerHub::publish(HubState state) {
    if (on_published) on_published(state);
    log_.append(std::move(state));
    // Every viewer that had all there was has something again.
    due_.insert(due_.end(), idle_.begin(), idle_.end());
    idle_.clear();
}

void ViewerHub::service(uint32_t now) {
    refused_.expire(now);
    visited_ = timed_.size();
    service_timed(now);
    service_due();
    // Trimming looks at every viewer, so it runs once for each round of
    // publishing rather than at every wake-up; and while dots from before a
    // clear are kept for a viewer behind, so that they go once none needs them.
    if (log_.wants_trim()) log_.trim(oldest_needed());
}

void ViewerHub::service_timed(uint32_t now) {
    std::vector<std::pair<ViewerId, const char*>> dropped;
    for (const ViewerId id : timed_) {
        Viewer& viewer = *viewers_.at(id);
        switch (viewer.greeting.tick(now, settings_)) {
        case Greeting::Timeout::none:
            break;
        case Greeting::Timeout::silent:
            viewer.waiting.release();
            break;
        case Greeting::Timeout::hello_late:
            dropped.emplace_back(id, "did not finish its hello in time");
            break;
        }
    }
    for (const auto& [id, why] : dropped) drop(id, why);

    dropped.clear();
    for (const ViewerId id : timed_) {
        Viewer& viewer = *viewers_.at(id);
        if (viewer.greeting.stage() != Greeting::Stage::old_style || viewer.writing) continue;
        const OldStyleTurn turn = next_old_style_message(viewer.feed, log_, settings_.old_style_pass_ticks, now);
        if (turn.beyond_log)
            dropped.emplace_back(id, "fell further behind than the log reaches");
        else if (turn.message)
            start_write(viewer, *turn.message);
    }
    for (const auto& [id, why] : dropped) drop(id, why);
}

void ViewerHub::service_due() {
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
        if (std::optional<std::string> bytes =
                next_new_stream_write(viewer.feed, log_, obstacles_, settings_.write_limit))
            start_write(viewer, std::move(*bytes));
        if (!viewer.writing) {
            viewer.listed = true;
            idle_.push_back(id);
        }
    }
}

uint64_t ViewerHub::oldest_needed() const {
    // A viewer catching up reads the picture, not the log.
    uint64_t needed = log_.next_sequence();
    for (const auto& [id, viewer] : viewers_) {
        (void)id;
        if (!viewer->feed.catching_up) needed = std::min(needed, viewer->feed.next_sequence);
    }
    return needed;
}

std::optional<uint32_t> ViewerHub::next_deadline() const {
    SoonestTick soonest;
    soonest.consider(refused_.next_deadline());
    for (const ViewerId id : timed_) {
        const Viewer& viewer = *viewers_.at(id);
        soonest.consider(viewer.greeting.deadline(settings_));
        if (viewer.greeting.stage() == Greeting::Stage::old_style && !viewer.writing)
            soonest.consider(next_old_style_pass(viewer.feed, log_, settings_.old_style_pass_ticks));
    }
    return soonest.get();
}

std::size_t ViewerHub::bytes_held_for(ViewerId id) const {
    const auto found = viewers_.find(id);
    if (found == viewers_.end()) return 0;
    const Viewer& viewer = *found->second;
    return sizeof(Viewer) + viewer.address.capacity() + viewer.greeting.bytes_held() + viewer.in_flight;
}

void ViewerHub::start_write(Viewer& viewer, std::string bytes) {
    viewer.writing = true;
    viewer.wrote_any = true;
    viewer.in_flight = bytes.size();
    viewer.outlet->write(std::move(bytes));
}

void ViewerHub::leave(Viewers::iterator found) {
    if (settings_.announce_viewers)
        console_.print_limited(LineKind::left, "Viewer %s left\n", found->second->address.c_str());
    found->second->outlet->close();
    forget(found);
}

void ViewerHub::drop(ViewerId id, const char* why) {
    const auto found = viewers_.find(id);
    if (found == viewers_.end()) return;
    console_.print_limited(LineKind::closed, "Viewer %s closed: %s\n", found->second->address.c_str(), why);
    found->second->outlet->close();
    forget(found);
}

void ViewerHub::forget(Viewers::iterator found) {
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
        ++(viewer->greeting.kind() == ViewerKind::web ? counts.browser : counts.desktop);
    }
    return counts;
}

void ViewerHub::note_counts() {
    const ViewerCounts now_counts = counts();
    if (now_counts == reported_counts_) return;
    reported_counts_ = now_counts;
    if (on_counts_changed) on_counts_changed(now_counts);
}
