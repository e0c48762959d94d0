/*
 * Matches the server's answers to the lines that asked for them and decides what to print and when
 * to stop. Lines that expect an answer join the back of awaited_, and each well-formed answer
 * takes one number off the front, so lines must be noted in the order they are sent. A step with
 * finished set ends the run with its exit status.
 */
#include "ctl/answer_book.h"

#include "ctl/control_lines.h"

namespace {

// Matches whole words: "ok" and "ok 5" start with the word "ok", "okay" does not.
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
    return starts_word(answer, "error") && (answer.substr(0, 13) == "error denied:" || answer == "error denied" ||
                                            answer.substr(0, 11) == "error busy:");
}

}  // namespace

void AnswerBook::expect_token_answer() { awaited_.push_back(kTokenLine); }

bool AnswerBook::note_line(std::string_view line) {
    ++lines_noted_;
    if (!line_gets_answer(line)) return false;
    awaited_.push_back(lines_noted_);
    return true;
}

AnswerStep AnswerBook::take_answer(std::string_view answer, bool cut) {
    if (!answer.empty() && answer.back() == '\r') answer.remove_suffix(1);
    // Only the first 80 bytes are quoted in complaints about a peer that does not speak the
    // protocol, as its answer may be very long.
    const std::string shown = printable_text(answer.substr(0, 80));
    if (cut || !(starts_word(answer, "ok") || starts_word(answer, "error")))
        return finish(kExitConnection,
                      "tintlimb-ctl: the server's answer is neither ok nor error: \"" + shown + "\"\n");
    if (awaited_.empty())
        return finish(kExitConnection,
                      "tintlimb-ctl: the server sent an answer no line asked for: \"" + shown + "\"\n");

    const long line = awaited_.front();
    awaited_.pop_front();
    const std::string text = printable_text(answer);
    // Tested before the token case, so a busy arm is reported as a refusal of the controller and
    // not as a bad token.
    if (refuses_controller(answer)) return finish(kExitErrorAnswer, "tintlimb-ctl: refused: " + text + "\n");
    const bool ok = starts_word(answer, "ok");
    if (line == kTokenLine) {
        if (ok) return {};
        return finish(kExitErrorAnswer, "tintlimb-ctl: the token was refused: " + text + "\n");
    }

    AnswerStep step;
    step.out = text + "\n";
    if (!ok) {
        // The first error ends the run in either mode; only a script also gets the line number, on
        // standard error.
        step.finished = true;
        step.exit_status = kExitErrorAnswer;
        if (mode_ == ControlMode::script) step.err = "-:" + std::to_string(line) + ": " + text + "\n";
    }
    return step;
}

AnswerStep AnswerBook::connection_closed() const {
    if (complete()) return finish(kExitOk, "");
    std::string what = "tintlimb-ctl: the server closed the connection";
    if (!awaited_.empty()) {
        // The front is the oldest unanswered line, the first one whose outcome is unknown to the
        // user.
        if (awaited_.front() == kTokenLine)
            what += " before answering the token";
        else if (mode_ == ControlMode::one_command)
            what += " before answering the command";
        else
            what += " before answering line " + std::to_string(awaited_.front());
    }
    return finish(kExitConnection, what + "\n");
}
