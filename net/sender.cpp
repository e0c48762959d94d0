#include "net/sender.h"

#include <utility>

#include "wire/joint_state_message.h"
#include "wire/viewer_stream.h"

void queue_joint_state(ServerLink& link, const Arm& arm, const PaintTrail& trail, bool painting, bool delayed_send) {
    const std::string text = format_joint_state(arm, painting);
    link.console.write(text);

    QueuedMessage message;
    message.byte_count = static_cast<int32_t>(text.size());
    message.text.assign(text.begin(), text.end());
    // A viewer paints the tip's dot for every painting digit of 1; the digit
    // says 1 only when that dot is in the server's picture, so the viewer
    // never paints one the server lacks (a refused jog with the brush just
    // put down moves nothing and paints nothing).
    const WorldPoint tip = arm.tip();
    message.exact_text = format_exact_joint_state(arm, painting && trail.contains(dot_at(tip.x, tip.y)));
    message.new_dots.assign(trail.dots().begin() + static_cast<std::ptrdiff_t>(link.dots_queued), trail.dots().end());
    link.dots_queued = trail.size();
    message.release_tick = link.clock() + (delayed_send ? kSendDelayTicks : 0);
    append_message(link.queue, std::move(message));
    if (link.wake) link.wake();
}

void queue_clear(ServerLink& link, PaintTrail& trail, bool delayed_send) {
    trail.clear();
    link.dots_queued = 0;
    QueuedMessage message;
    message.clear = true;
    message.release_tick = link.clock() + (delayed_send ? kSendDelayTicks : 0);
    append_message(link.queue, std::move(message));
    if (link.wake) link.wake();
}

std::optional<uint32_t> publish_due_states(SendQueue& queue, const TickClock& clock, ViewerHub& hub) {
    while (std::optional<QueuedMessage> message = take_due_message(queue, clock)) {
        hub.publish({std::string(message->text.begin(), message->text.end()),
                     std::move(message->exact_text),
                     std::move(message->new_dots),
                     message->clear});
    }
    std::lock_guard<std::mutex> lock(queue.send_queue_mutex);
    if (queue.send_queue.empty()) return std::nullopt;
    return queue.send_queue.front().release_tick;
}
