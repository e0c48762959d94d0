/*
 * Carries arm states to the client: queue_joint_state stamps a message with a release tick and
 * appends it, and a detached thread takes due messages and sends them. The two sides meet only in
 * the link, whose one clock both stamps and releases.
 */
#include "server/sender.h"

#include <chrono>
#include <thread>
#include <utility>

#include "platform/net.h"
#include "platform/ticks.h"
#include "wire/joint_state_message.h"

ServerLink& make_server_link(int client_socket) {
    Console* console = new StdoutConsole;
    return *new ServerLink{
        *console,
        ticks_since_start,
        [client_socket](const char* bytes, int count) { return send_bytes(client_socket, bytes, count); },
        {}};
}

void queue_joint_state(ServerLink& link, const Arm& arm, bool painting, bool delayed_send) {
    const std::string text = format_joint_state(arm, painting);
    link.console.write(text);

    QueuedMessage message;
    message.byte_count = static_cast<int32_t>(text.size());
    message.text.assign(text.begin(), text.end());
    message.release_tick = link.clock() + (delayed_send ? kSendDelayTicks : 0);
    append_message(link.queue, std::move(message));
}

bool sender_pass(ServerLink& link) {
    std::optional<QueuedMessage> message = take_due_message(link.queue, link.clock);
    if (!message) return false;
    // Outside the lock: a slow send never holds up the GUI thread.
    const int sent = link.send(message->text.data(), message->byte_count);
    link.console.print("Sent %d bytes\n", sent);
    return true;
}

void sender_loop(ServerLink& link) {
    for (;;) {
        // One message per pass: a backlog of 100 takes about a second or more to drain, as a 10 ms
        // sleep follows each pass.
        sender_pass(link);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// std::ref hands the thread this very link; std::thread would otherwise copy its argument.
void start_sender_thread(ServerLink& link) { std::thread(sender_loop, std::ref(link)).detach(); }
