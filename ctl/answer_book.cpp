/*
 * Matches each line from the server to the sent line it answers, and decides what to print and
 * whether the run ends. note_line queues a record for a line that gets an answer; take_answer
 * removes the oldest record from the queue that the answer's first word picks. Answers carry no
 * line number, so lines must be noted in the order they are sent, the token first. What is left in
 * the queues tells whether the run is complete and what a closed connection cut short.
 */
#include "ctl/answer_book.h"

#include "ctl/control_lines.h"

namespace {

// The word must be followed by a space or the end of the text, so "okay" does not count as "ok".
bool starts_word(std::string_view text, std::string_view word) {
    return text.substr(0, word.size()) == word && (text.size() == word.size() || text[word.size()] == ' ');
}

AnswerStep finish(int exit_status, std::string err) {
    AnswerStep step;
    step.err = std::move(err);
    step.finished = true;
    step.exit_status = exit_status;
    return step;
}

// The answers that refuse the controller itself rather than one command: a
// wrong or missing secret, or another controller holding the arm.
bool refuses_controller(std::string_view answer) {
    // The lengths 13 and 11 are those of the compared prefixes, colon included, and must change
    // with them.
    return starts_word(answer, "error") && (answer.substr(0, 13) == "error denied:" || answer == "error denied" ||
                                            answer.substr(0, 11) == "error busy:");
}

}  // namespace

void AnswerBook::expect_token_answer() { awaited_.push_back({kTokenLine, ""}); }

bool AnswerBook::note_line(std::string_view line) {
    // Counted before the test for blank and comment lines, so that error messages give the line's
    // place in the script.
    ++lines_noted_;
    if (!line_gets_answer(line)) return false;
    std::string echo;
    if (show_.echo) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Cut before escaping: the limit counts the bytes typed, and the printed echo may be
        // longer.
        echo = kPrompt + printable_text(line.substr(0, kLongestEcho)) + (line.size() > kLongestEcho ? " ...\n" : "\n");
    }
    (is_real_time_query(line) ? queries_ : awaited_).push_back({lines_noted_, std::move(echo)});
    return true;
}

AnswerStep AnswerBook::take_answer(std::string_view answer, bool cut) {
    if (!answer.empty() && answer.back() == '\r') answer.remove_suffix(1);
    const std::string shown = printable_text(answer.substr(0, 80));
    const bool stream_line = starts_word(answer, "state") || starts_word(answer, "now");
    if (cut || !(starts_word(answer, "ok") || starts_word(answer, "error") || stream_line))
        return finish(kExitConnection,
                      "tintlimb-ctl: the server's answer is neither ok nor error: \"" + shown + "\"\n");
    const std::string text = printable_text(answer);
    AnswerStep step;
    if (starts_word(answer, "state")) {  // a watch's line: no command's answer
        step.out = text + "\n";
        return step;
    }
    // An error is always charged to awaited_, even while a query is waiting.
    std::deque<Awaited>& queue = starts_word(answer, "now") ? queries_ : awaited_;
    if (queue.empty()) {
        if (starts_word(answer, "error"))  // its last word before it lets this connection go
            return finish(kExitErrorAnswer, "tintlimb-ctl: the server says: " + text + "\n");
        return finish(kExitConnection,
                      "tintlimb-ctl: the server sent an answer no line asked for: \"" + shown + "\"\n");
    }

    const Awaited awaited = std::move(queue.front());
    queue.pop_front();
    const bool ok = !starts_word(answer, "error");
    const bool goes_on = mode_ == ControlMode::terminal || show_.keep_going;
    // A denial ends the run in every mode. A busy answer passes when the run goes on after errors
    // and counts as that command's error, but as the token's answer it still ends the run below.
    if (refuses_controller(answer) && !(goes_on && answer.substr(0, 11) == "error busy:"))
        return finish(kExitErrorAnswer, "tintlimb-ctl: refused: " + text + "\n");
    if (awaited.line == kTokenLine) {
        if (ok) return {};
        return finish(kExitErrorAnswer, "tintlimb-ctl: the token was refused: " + text + "\n");
    }

    step.out = awaited.echo + text + "\n";
    if (!ok) {
        // Never cleared, so a run that goes on to later ok answers still exits with 1.
        failed_ = true;
        if (mode_ == ControlMode::script) step.err = "-:" + std::to_string(awaited.line) + ": " + text + "\n";
        if (!goes_on) {
            step.finished = true;
            step.exit_status = kExitErrorAnswer;
        }
    }
    return step;
}

AnswerStep AnswerBook::connection_closed() const {
    // A close after the last answer is a normal end; a watch is never complete, so its close gives
    // kExitConnection.
    if (complete()) return finish(exit_status(), "");
    std::string what = "tintlimb-ctl: the server closed the connection";
    if (!awaited_.empty()) {
        if (awaited_.front().line == kTokenLine)
            what += " before answering the token";
        else if (mode_ == ControlMode::one_command)
            what += " before answering the command";
        else
            what += " before answering line " + std::to_string(awaited_.front().line);
    }
    return finish(kExitConnection, what + "\n");
}

bool is_real_time_query(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(" \t");
    const std::size_t last = line.find_last_not_of(" \t");
    // Equal positions mean a single character between the blanks. The npos test comes first
    // because a blank line makes both npos, which is no index into the line.
    return first != std::string_view::npos && first == last && line[first] == '?';
}
