// tintlimb-ctl's socket shell: connecting to the control port and the one
// loop that sends lines and reads answers at the same time, so that a long
// pipelined script can never leave both ends waiting for each other.
#pragma once

#include <ostream>
#include <string>

#include "ctl/answer_book.h"
#include "platform/tcp_link.h"

struct ControlSocket {
    OwnedSocket socket;   // not valid when no address answered
    std::string problem;  // then the reason, e.g. "Connection refused"
};

// Resolves host (any address family) and tries every address in turn.
ControlSocket connect_control(const std::string& host, const std::string& port);

// Sends opening (whole lines, already noted in book), then every line read
// from script_fd unless it is -1, noting each in book and sending only those
// the server answers. Answers are handled as they arrive; out and err get
// what book says. Returns the exit status.
int run_exchange(int socket, AnswerBook& book, std::string opening, int script_fd, std::ostream& out,
                 std::ostream& err);

// A person at a terminal: sends opening, then reads one line at a time with
// a prompt, line editing and history (libedit), sends it and prints its
// answer (and any state lines of a watch) before the next prompt; an error
// answer is printed and the session goes on. Ctrl+C while a command runs
// sends stop; Ctrl+D (or Ctrl+C) at the prompt ends the session. Returns the
// exit status: 1 when an answer was an error.
int run_terminal(int socket, AnswerBook& book, const std::string& opening, std::ostream& out, std::ostream& err);
