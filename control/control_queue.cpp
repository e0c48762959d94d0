/*
 * Passes parsed control lines from the current lease holder to whoever takes them, with one mutex
 * guarding the shared state. begin issues a new lease number; adding, stopping, taking and ending
 * do nothing under any other number, so a late call from an earlier holder cannot disturb its
 * successor. The callbacks run on copies after the mutex is released, so they may call back into
 * the queue without deadlock.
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
        // The number is raised even if a lease is still held, which makes the older one stale at
        // once.
        holder_.lease += 1;
        holder_.held = true;
        holder_.address = holder;
        lease = holder_.lease;
        next_sequence_ = 1;
        points_ = 0;
        requests_.clear();
        stops_.clear();
    }
    wake();
    return lease;
}

bool ControlQueue::full() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return full_locked();
}

void ControlQueue::add(uint64_t lease, ParsedLine line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!holder_.held || lease != holder_.lease) return;
        // Counted before the move below empties the line.
        points_ += line.command.points.size();
        requests_.push_back({next_sequence_++, std::move(line)});
    }
    wake();
}

void ControlQueue::stop(uint64_t lease) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!holder_.held || lease != holder_.lease) return;
        // Marks the last request added so far: after three adds next_sequence_ is 4 and the mark
        // is 3. A stop ahead of any request marks 0.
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
        // With upto 3, requests 1 to 3 are handed out and 4 stays queued.
        if (upto && requests_.front().sequence > *upto) return std::nullopt;
        const bool was_full = full_locked();
        request = std::move(requests_.front());
        requests_.pop_front();
        points_ -= request->line.command.points.size();
        // Only the take that ends the full state calls room, not each one after it.
        if (was_full && !full_locked()) room = room_;
    }
    if (room) room();
    return request;
}

std::size_t ControlQueue::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}
