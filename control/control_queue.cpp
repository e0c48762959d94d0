/*
 * Passes control lines and stops from the connection that holds the arm to the thread that carries
 * them out, with one mutex over all the state. begin opens a lease, and the calls that take a
 * lease do nothing, or return nothing, once it has ended or a newer one has begun. Lines are
 * numbered as they are added, and a stop records the number it reaches, so the taker can remove
 * just the lines sent before it. Outlets are called after the mutex is released, since an outlet
 * may call back into the queue.
 */
#include "control/control_queue.h"

void ControlQueue::set_outlets(std::function<void()> wake_window, std::function<void()> room) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_window_ = std::move(wake_window);
    room_ = std::move(room);
}

void ControlQueue::wake() {
    std::function<void()> wake_window;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wake_window = wake_window_;
    }
    if (wake_window) wake_window();
}

uint64_t ControlQueue::begin(const std::string& holder) {
    uint64_t lease;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The number grows with each begin, so late calls under an earlier lease no longer match.
        // Line numbers start again at 1, so a sequence means something only together with its
        // lease.
        holder_.lease += 1;
        holder_.held = true;
        holder_.address = holder;
        lease = holder_.lease;
        next_sequence_ = 1;
        points_ = 0;
        requests_.clear();
        stops_.clear();
        running_ = false;
        settled_ = std::chrono::steady_clock::now();
    }
    wake();
    return lease;
}

bool ControlQueue::full() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return full_locked();
}

// Does not look at full itself: a line added to a full queue is still stored. points_ keeps the
// sum of the points in the waiting lines, so whatever removes a line must subtract its points.
void ControlQueue::add(uint64_t lease, ParsedLine line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!holder_.held || lease != holder_.lease) return;
        points_ += line.command.points.size();
        requests_.push_back({next_sequence_++, std::move(line)});
    }
    wake();
}

void ControlQueue::stop(uint64_t lease) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!holder_.held || lease != holder_.lease) return;
        // The number of the last line added. After three lines next_sequence_ is 4 and the stop
        // holds 3; before any line it holds 0, which covers no line.
        stops_.push_back(next_sequence_ - 1);
    }
    wake();
}

void ControlQueue::end(uint64_t lease) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!holder_.held || lease != holder_.lease) return;
        holder_.held = false;
        points_ = 0;
        requests_.clear();
        requests_.shrink_to_fit();
        stops_.clear();
    }
    wake();
}

ControlQueue::Holder ControlQueue::holder() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return holder_;
}

std::optional<uint64_t> ControlQueue::first_stop(uint64_t lease) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!holder_.held || lease != holder_.lease || stops_.empty()) return std::nullopt;
    return stops_.front();
}

void ControlQueue::drop_first_stop(uint64_t lease) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (holder_.held && lease == holder_.lease && !stops_.empty()) stops_.pop_front();
}

std::optional<ControlRequest> ControlQueue::take(uint64_t lease, std::optional<uint64_t> upto) {
    std::function<void()> room;
    std::optional<ControlRequest> request;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!holder_.held || lease != holder_.lease || requests_.empty()) return std::nullopt;
        // Numbers rise from front to back, so if the first line is past upto, the others are too.
        if (upto && requests_.front().sequence > *upto) return std::nullopt;
        const bool was_full = full_locked();
        request = std::move(requests_.front());
        requests_.pop_front();
        points_ -= request->line.command.points.size();
        if (requests_.empty() && !running_) settled_ = std::chrono::steady_clock::now();
        // room is called only when this take moves the queue from full to not full, not on each
        // take.
        if (was_full && !full_locked()) room = room_;
    }
    if (room) room();
    return request;
}

std::vector<ControlRequest> ControlQueue::take_all(uint64_t lease, std::optional<uint64_t> upto) {
    std::function<void()> room;
    std::vector<ControlRequest> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!holder_.held || lease != holder_.lease) return taken;
        const bool was_full = full_locked();
        while (!requests_.empty() && (!upto || requests_.front().sequence <= *upto)) {
            // Counted before the move, which can leave the request without its points.
            points_ -= requests_.front().line.command.points.size();
            taken.push_back(std::move(requests_.front()));
            requests_.pop_front();
        }
        if (requests_.empty()) settled_ = std::chrono::steady_clock::now();
        if (was_full && !full_locked()) room = room_;
    }
    if (room) room();
    return taken;
}

// Takes what is left and ends the lease under one lock, so no add or stop can slip in between and
// be lost. For a lease that is not current the result is empty and nobody is woken.
ControlQueue::Left ControlQueue::end_and_take(uint64_t lease) {
    Left left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!holder_.held || lease != holder_.lease) return left;
        holder_.held = false;
        points_ = 0;
        left.requests.assign(std::make_move_iterator(requests_.begin()), std::make_move_iterator(requests_.end()));
        left.stops.assign(stops_.begin(), stops_.end());
        requests_.clear();
        requests_.shrink_to_fit();
        stops_.clear();
    }
    wake();
    return left;
}

void ControlQueue::note_running(uint64_t lease, bool running) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!holder_.held || lease != holder_.lease) return;
    // Only the change from running to not running sets the time, so repeated calls with false do
    // not move it. If lines still wait, take sets it when it removes the last one.
    if (running_ && !running && requests_.empty()) settled_ = std::chrono::steady_clock::now();
    running_ = running;
}

std::optional<std::chrono::steady_clock::time_point> ControlQueue::settled_since(uint64_t lease) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!holder_.held || lease != holder_.lease || running_ || !requests_.empty() || !stops_.empty())
        return std::nullopt;
    return settled_;
}

std::size_t ControlQueue::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}
