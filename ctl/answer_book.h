// Which line each answer of the control port belongs to, and what
// tintlimb-ctl makes of it: the text it prints, whether it is done, and its
// exit status. The server answers every command line once, in order, and
// blank and comment lines not at all, so the book keeps the numbers of the
// lines still waiting for an answer, oldest first.
#pragma once

#include <deque>
#include <string>
#include <string_view>

// The exit statuses of tintlimb-ctl.
constexpr int kExitOk = 0;
constexpr int kExitErrorAnswer = 1;  // a command, or the controller itself, was refused
constexpr int kExitUsage = 2;        // the command line, a token file, or reading the script
constexpr int kExitConnection = 3;   // no connection, a connection lost, or a peer that is no control port

// The longest answer line taken; a longer one is from no control port.
constexpr std::size_t kLongestAnswer = 65536;

enum class ControlMode {
    one_command,  // the command's answer is printed, nothing more
    script,       // every answer printed; the first error also as "-:LINE: ANSWER" on standard error
};

// What to do after an answer: print out on standard output and err on
// standard error, then end with exit_status when finished.
struct AnswerStep {
    std::string out;
    std::string err;
    bool finished = false;
    int exit_status = kExitOk;
};

class AnswerBook {
public:
    explicit AnswerBook(ControlMode mode) : mode_(mode) {}

    // The token line goes first; its answer is taken but never printed.
    void expect_token_answer();

    // The next line of the script (or the one command), without its line
    // feed, counted whether or not it is sent. True when the server answers
    // it, so that it must be sent; false for a blank or comment line.
    bool note_line(std::string_view line);

    // No more lines will be noted.
    void note_end_of_lines() { lines_ended_ = true; }

    // Every line noted and every answer taken: the run has succeeded.
    bool complete() const { return lines_ended_ && awaited_.empty(); }

    // One answer line, without its line feed (a carriage return at its end is
    // dropped). cut: it was longer than kLongestAnswer.
    AnswerStep take_answer(std::string_view answer, bool cut = false);

    // The server closed the connection before the run was complete.
    AnswerStep connection_closed() const;

private:
    static constexpr long kTokenLine = 0;

    ControlMode mode_;
    std::deque<long> awaited_;  // line numbers still waiting, kTokenLine for the token
    long lines_noted_ = 0;
    bool lines_ended_ = false;
};
