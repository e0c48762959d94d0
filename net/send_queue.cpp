/*
 * Appends to and takes from the send queue, each under its mutex.
 */
#include "net/send_queue.h"

#include <utility>

void append_message(SendQueue& queue, QueuedMessage message) {
    std::lock_guard<std::mutex> lock(queue.send_queue_mutex);
    queue.send_queue.push_back(std::move(message));
}

std::optional<QueuedMessage> take_due_message(SendQueue& queue, const TickClock& clock) {
    std::lock_guard<std::mutex> lock(queue.send_queue_mutex);
    if (queue.send_queue.empty()) return std::nullopt;
    // The clock is called with the mutex held, so it must not use this queue itself.
    if (!tick_has_come(queue.send_queue.front().release_tick, clock())) return std::nullopt;
    QueuedMessage taken = std::move(queue.send_queue.front());
    queue.send_queue.pop_front();
    return taken;
}
