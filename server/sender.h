// The server's outgoing link: the move handlers queue the arm's state, and one
// detached thread sends the queued messages to the client, at most one per
// 10 ms pass, each once its release tick has come.
#pragma once

#include <string>

#include "arm/arm.h"
#include "platform/console.h"
#include "server/send_queue.h"

// One send on the client's connection: the bytes sent, or -1.
using SendFunction = std::function<int(const char* bytes, int count)>;

struct ServerLink {
    Console& console;
    TickClock clock;
    SendFunction send;
    SendQueue queue;
};

// The link of the running program, on the accepted client socket, the
// program's clock and standard output. The sender thread runs until the
// process ends and nothing stops it, so everything it touches is allocated
// here and deliberately never freed: no destructor run at exit can pull the
// queue, its mutex or the console out from under it.
ServerLink& make_server_link(int client_socket);

// Echoes the message for this arm and painting flag to the console and queues
// it, due now or, with delayed_send, kSendDelayTicks from now. Every call
// queues one message, also when it equals the previous one.
void queue_joint_state(ServerLink& link, const Arm& arm, bool painting, bool delayed_send);

// One pass of the sender: takes the front message if it is due, sends it with
// one call and prints "Sent %d bytes" with what the send returned (-1 when it
// failed; the message is dropped either way). True when a message was taken.
bool sender_pass(ServerLink& link);

// A pass every 10 ms, for ever.
[[noreturn]] void sender_loop(ServerLink& link);

// Starts sender_loop on a detached thread; the link must outlive the process.
void start_sender_thread(ServerLink& link);
