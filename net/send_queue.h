// Messages waiting for the sender thread, oldest first. The GUI thread appends
// at the back; the sender thread looks only at the front entry, so messages
// leave in the order they were queued even when a later one is due earlier.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "arm/canvas_point.h"

// Ticks: milliseconds since the program started, as an unsigned 32-bit count
// that wraps.
using TickClock = std::function<uint32_t()>;

// How long the Delay check button holds a message back.
constexpr uint32_t kSendDelayTicks = 2000;

struct QueuedMessage {
    uint32_t release_tick = 0;  // may be sent once the clock has reached this (tick_has_come)
    std::vector<char> text;     // exactly byte_count bytes, no terminating zero
    int32_t byte_count = 0;
    // The same state for viewers that said hello: every digit of each angle,
    // and the dots the move painted.
    std::string exact_text;
    std::vector<CanvasPoint> new_dots;
    // Not a state but the picture cleared (text and dots empty): it keeps its
    // place in the queue like any state.
    bool clear = false;
};

struct SendQueue {
    std::deque<QueuedMessage> send_queue;
    std::mutex send_queue_mutex;  // guards send_queue, nothing else
};

// True once the clock has reached the release tick. The 32-bit millisecond
// clock wraps every 49.7 days, so the two are compared by their difference:
// a release tick up to 2^31 - 1 ticks ahead of the clock is still to come,
// anything else has come, also across the wrap.
inline bool tick_has_come(uint32_t release_tick, uint32_t now) {
    return static_cast<uint32_t>(now - release_tick) < 0x80000000u;
}

// Appends at the back under the lock.
void append_message(SendQueue& queue, QueuedMessage message);

// Takes the front entry out if the clock has reached its release tick; reads
// the clock only when the queue is not empty. Never looks past the front.
std::optional<QueuedMessage> take_due_message(SendQueue& queue, const TickClock& clock);
