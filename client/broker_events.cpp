/*
 * Feeds a mirror from an MQTT broker for as long as an FLTK window is open. One loop waits in
 * Fl::wait, services the link, starts a connection attempt when one is due and applies what the
 * stitcher has ready. The link's handlers leave the mirror alone: they pass payloads to the
 * stitcher and set the flags and times that the loop acts on.
 */
#include "client/broker_events.h"

#include <FL/Fl.H>
#include <unistd.h>

#include <chrono>
#include <random>

#include "client/broker_mirror.h"
#include "client/connection_status.h"
#include "mqtt/broker_feed.h"
#include "mqtt/feed_payload.h"
#include "mqtt/mosquitto_link.h"
#include "mqtt/picture_stitcher.h"

namespace {

using Clock = std::chrono::steady_clock;

// Set by the FLTK callback and cleared by the loop, so the socket is read after Fl::wait returns,
// not inside it.
bool link_readable = false;

void note_readable(int, void*) { link_readable = true; }

// A broker drops an existing session when another client connects with the same id, so the process
// id is joined by a random number below 1000000.
std::string client_id() {
    std::random_device device;
    return "tintlimb-client-" + std::to_string(getpid()) + "-" + std::to_string(device() % 1000000);
}

}  // namespace

int broker_mirror_loop(ClientMirror& mirror, HeldConsole& console, const BrokerWatch& watch,
                       const std::function<void(const std::string& text)>& show_status) {
    const FeedTopics topics = feed_topics(watch.name);
    const std::string where = broker_text(watch.broker);
    PictureStitcher stitcher;
    ReconnectBackoff backoff;
    bool failing = false;
    bool picture_subscribed = false;
    bool attempt_due = true;
    Clock::time_point attempt_at = Clock::now();
    LinkState state = LinkState::reconnecting;
    auto show = [&](LinkState now) {
        state = now;
        show_status(connection_status_text(state, std::nullopt));
    };
    show(LinkState::reconnecting);

    // The handlers need the link, but the link takes the handlers when it is made; this pointer
    // closes the circle and must be set before connect().
    MosquittoLink* current = nullptr;
    LinkHandlers handlers;
    handlers.connected = [&] {
        backoff.reset();
        failing = false;
        console.print("Watching tintlimb/%s/ on the MQTT broker at %s\n", watch.name.c_str(), where.c_str());
        // Live first: whatever the retained snapshot misses then follows it.
        current->subscribe(topics.live, 0);
        current->subscribe(topics.status, 0);
        stitcher.resubscribed();
        current->subscribe(topics.picture, 0);
        picture_subscribed = true;
        show(LinkState::connected);
    };
    handlers.lost = [&](const std::string& why) {
        // One line per outage: later failed attempts stay silent until a connection clears the
        // flag.
        if (!failing)
            console.print("The MQTT broker at %s cannot be reached (%s): trying again\n", where.c_str(), why.c_str());
        failing = true;
        picture_subscribed = false;
        attempt_due = true;
        attempt_at = Clock::now() + std::chrono::milliseconds(backoff.next_wait_ms());
        show(LinkState::reconnecting);
    };
    handlers.message = [&](const std::string& topic, std::string_view payload) {
        if (topic == topics.live) {
            stitcher.live(payload);
        } else if (topic == topics.picture) {
            stitcher.picture(payload);
        } else if (topic == topics.status) {
            if (payload == kStatusOffline)
                show(LinkState::server_gone);
            else if (payload.substr(0, 7) == "online ")
                show(LinkState::connected);
        }
    };
    MosquittoLink link(client_id(), watch.broker, watch.login, std::nullopt, handlers);
    current = &link;

    int watched = -1;
    while (Fl::first_window()) {
        // Waits at most 1 s; an attempt due in 0.3 s shortens that to 0.3, and an overdue one
        // gives a negative time, passed as 0.
        double timeout = 1.0;
        if (attempt_due) timeout = std::min(timeout, std::chrono::duration<double>(attempt_at - Clock::now()).count());
        // Only readability is watched on the socket, so pending output is polled every 10 ms.
        if (link.wants_write()) timeout = std::min(timeout, 0.01);
        Fl::wait(timeout > 0 ? timeout : 0.0);
        if (!Fl::first_window()) break;

        if (link_readable) {
            link_readable = false;
            link.readable();
        }
        if (link.wants_write()) link.writable();
        link.housekeeping();
        if (attempt_due && Clock::now() >= attempt_at) {
            // Cleared before connect(), so that a retry scheduled by the lost handler during the
            // call is kept.
            attempt_due = false;
            link.connect();
        }
        // The socket changes with every attempt: watch the current one.
        if (link.socket() != watched) {
            if (watched >= 0) Fl::remove_fd(watched);
            watched = link.socket();
            if (watched >= 0) Fl::add_fd(watched, FL_READ, note_readable);
        }

        const std::vector<StitchedPiece> pieces = stitcher.take();
        if (!pieces.empty()) {
            console.hold();
            apply_stitched(mirror, pieces);
            console.release();
        }
        // Follows the stitcher's need for a snapshot: subscribing anew makes the broker send the
        // retained picture again.
        if (link.is_connected() && stitcher.wants_snapshot() != picture_subscribed) {
            picture_subscribed = stitcher.wants_snapshot();
            if (picture_subscribed)
                link.subscribe(topics.picture, 0);
            else
                link.unsubscribe(topics.picture);
        }
    }
    if (watched >= 0) Fl::remove_fd(watched);
    link.disconnect();
    return 0;
}
