// The server's outgoing link, seen from the window: the move handlers queue
// the arm's state, due now or two seconds later with Delay on, and wake the
// network thread, which hands every state whose time has come to the viewer
// hub in queue order. The window thread never waits on the network.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "arm/arm.h"
#include "arm/paint_trail.h"
#include "hub/viewer_hub.h"
#include "net/send_queue.h"
#include "platform/console.h"

struct ServerLink {
    Console& console;
    TickClock clock;
    SendQueue queue;
    std::function<void()> wake;  // tells the network thread that a state was queued
    // Window thread only: how many dots of the trail have been queued already.
    std::size_t dots_queued = 0;
};

// Echoes the message for this arm and painting flag to the console and queues
// it, due now or, with delayed_send, kSendDelayTicks from now, together with
// its exact form and the dots the trail gained since the last state; then
// wakes the network thread. Every call queues one state, also when it equals
// the previous one.
void queue_joint_state(ServerLink& link, const Arm& arm, const PaintTrail& trail, bool painting, bool delayed_send);

// Empties the trail (freeing its memory) and queues the clear behind every
// state queued before it, due now or, with delayed_send, kSendDelayTicks from
// now, so that each viewer clears its picture after the moves before it; then
// wakes the network thread.
void queue_clear(ServerLink& link, PaintTrail& trail, bool delayed_send);

// Network thread: publishes to the hub every state (and clear) at the front of the queue
// whose release tick has come, in queue order (one that waits holds back all
// behind it). Returns the release tick of the first state still waiting.
std::optional<uint32_t> publish_due_states(SendQueue& queue, const TickClock& clock, ViewerHub& hub);
