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
    terminal,     // a person typing: every answer printed, errors too, and the session goes on
};

// How answers are shown, beyond what the mode says.
struct AnswerShow {
    bool echo = false;        // each command printed (after the prompt's "tintlimb> ") before its answer
    bool keep_going = false;  // a script goes on past error answers; the exit status still says one failed
};

// The prompt of a terminal session, which --echo repeats before each command.
constexpr const char* kPrompt = "tintlimb> ";
// An echoed command longer than this is cut, and "..." says so.
constexpr std::size_t kLongestEcho = 200;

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
    explicit AnswerBook(ControlMode mode, AnswerShow show = {}) : mode_(mode), show_(show) {}

    // The token line goes first; its answer is taken but never printed.
    void expect_token_answer();

    // The next line of the script (or the one command), without its line
    // feed, counted whether or not it is sent. True when the server answers
    // it, so that it must be sent; false for a blank or comment line.
    bool note_line(std::string_view line);

    // No more lines will be noted.
    void note_end_of_lines() { lines_ended_ = true; }

    // The one command is "watch": its state lines go on after its answer, so
    // the run is never complete; it ends when the server or the user does.
    void keep_watching() { watching_ = true; }

    // Every line noted and every answer taken: the run has ended.
    bool complete() const { return !watching_ && lines_ended_ && awaited_.empty() && queries_.empty(); }

    // Commands sent whose answers have not come yet.
    std::size_t waiting() const { return awaited_.size() + queries_.size(); }

    // The exit status of a run that is complete: 1 when an answer was an error.
    int exit_status() const { return failed_ ? kExitErrorAnswer : kExitOk; }

    // One line from the server, without its line feed (a carriage return at
    // its end is dropped): an answer ("ok ...", "error ..."), the answer to a
    // real-time query ("now ...", which comes ahead of the answers waiting),
    // or a state line of a watch ("state ..."). cut: it was longer than
    // kLongestAnswer.
    AnswerStep take_answer(std::string_view answer, bool cut = false);

    // The server closed the connection before the run was complete.
    AnswerStep connection_closed() const;

private:
    static constexpr long kTokenLine = 0;

    struct Awaited {
        long line;         // its number, kTokenLine for the token
        std::string echo;  // the text --echo prints, when it does
    };

    ControlMode mode_;
    AnswerShow show_;
    std::deque<Awaited> awaited_;  // lines waiting for an ok or error answer, oldest first
    std::deque<Awaited> queries_;  // real-time queries ("?") waiting for their now answer
    long lines_noted_ = 0;
    bool lines_ended_ = false;
    bool watching_ = false;
    bool failed_ = false;
};

// True for the line that asks the arm's state at once, ahead of the commands
// waiting: "?" alone (blanks and a carriage return around it allowed).
bool is_real_time_query(std::string_view line);
