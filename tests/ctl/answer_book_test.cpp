/*
 * Feeds an AnswerBook the lines of a script and then the server's answers, one string at a time,
 * and checks the AnswerStep that comes back: what to print on out and err, whether the run is
 * finished, and its exit status. No connection is opened. Answers carry no line number, so the
 * book matches them to the noted lines by order alone. Lines are therefore noted first, the end of
 * the lines is marked, and then take_answer or connection_closed is called.
 */
#include "ctl/answer_book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Notes every line of a script, as tintlimb-ctl does while sending it.
AnswerBook book_for(ControlMode mode, const std::vector<std::string>& lines, bool token = false, AnswerShow show = {}) {
    AnswerBook book(mode, show);
    // Such a book settles the token with the first answer it takes; the answer to the first line
    // is the second one.
    if (token) book.expect_token_answer();
    for (const std::string& line : lines) book.note_line(line);
    // Without this mark the book would expect more lines, and complete() would stay false even
    // with every answer in.
    book.note_end_of_lines();
    return book;
}

const std::vector<std::string> kScript{
    "# a house",    // 1
    "paint on",     // 2
    "",             // 3
    "  # roof",     // 4
    "path 1,2",     // 5
    "\t",           // 6
    "moveto 9 9",   // 7
    "paint off\r",  // 8
};

}  // namespace

TEST(AnswerBook, ScriptErrorNamesTheLineThatGotIt) {
    const struct {
        int ok_answers;  // before the error
        long line;
    } cases[] = {{0, 2}, {1, 5}, {2, 7}, {3, 8}};
    for (const auto& c : cases) {
        AnswerBook book = book_for(ControlMode::script, kScript);
        for (int i = 0; i < c.ok_answers; ++i) {
            const AnswerStep step = book.take_answer("ok");
            EXPECT_EQ(step.out, "ok\n");
            EXPECT_EQ(step.err, "");
            EXPECT_FALSE(step.finished);
        }
        // The trailing carriage return must be gone from both outputs, each of which ends in a
        // single line feed.
        const AnswerStep step = book.take_answer("error unreachable: 9 9\r");
        EXPECT_EQ(step.out, "error unreachable: 9 9\n");
        EXPECT_EQ(step.err, "-:" + std::to_string(c.line) + ": error unreachable: 9 9\n");
        // A script stops at its first error unless told to keep going, even when answers for later
        // lines are still due.
        EXPECT_TRUE(step.finished);
        EXPECT_EQ(step.exit_status, kExitErrorAnswer);
    }
}

TEST(AnswerBook, CompleteOnlyOnceEveryAnsweredLineHasItsAnswerAndTheScriptEnded) {
    AnswerBook book(ControlMode::script);
    // note_line returns whether the line will get an answer, so the sender can tell which lines
    // matter to the count.
    EXPECT_TRUE(book.note_line("state"));
    EXPECT_FALSE(book.note_line("# no answer"));
    EXPECT_TRUE(book.note_line("home"));
    EXPECT_EQ(book.take_answer("ok joints 90 0 0 tip 475 145 paint off").out,
              "ok joints 90 0 0 tip 475 145 paint off\n");
    EXPECT_FALSE(book.complete());
    EXPECT_EQ(book.take_answer("ok").out, "ok\n");
    EXPECT_FALSE(book.complete()) << "more lines may follow";
    book.note_end_of_lines();
    EXPECT_TRUE(book.complete());

    // With no line to answer, the end of the script alone completes the book.
    AnswerBook only_comments = book_for(ControlMode::script, {"", "# nothing to send"});
    EXPECT_TRUE(only_comments.complete());
}

// A single command has no line worth naming, so err stays empty; the error shows on out and in the
// exit status.
TEST(AnswerBook, OneCommandPrintsItsAnswerAndReportsNoLineNumber) {
    AnswerBook failing = book_for(ControlMode::one_command, {"turn 4 1"});
    const AnswerStep error = failing.take_answer("error range: joint 4");
    EXPECT_EQ(error.out, "error range: joint 4\n");
    EXPECT_EQ(error.err, "");
    EXPECT_TRUE(error.finished);
    EXPECT_EQ(error.exit_status, kExitErrorAnswer);

    AnswerBook working = book_for(ControlMode::one_command, {"help"});
    EXPECT_EQ(working.take_answer("ok state turn").out, "ok state turn\n");
    EXPECT_TRUE(working.complete());
}

TEST(AnswerBook, TokenAnswerIsNeverPrintedAndItsRefusalEndsTheRun) {
    AnswerBook accepted = book_for(ControlMode::script, {"state"}, true);
    const AnswerStep taken = accepted.take_answer("ok");
    // Joining the two texts checks in one go that both are empty.
    EXPECT_EQ(taken.out + taken.err, "");
    EXPECT_FALSE(taken.finished);
    // The token used up the first answer, so this one settles "state" and is printed as usual.
    EXPECT_EQ(accepted.take_answer("ok joints 1 2 3 tip 4 5 paint on").out, "ok joints 1 2 3 tip 4 5 paint on\n");
    EXPECT_TRUE(accepted.complete());

    const struct {
        std::string answer;
        std::string err;
    } refusals[] = {
        {"error denied", "tintlimb-ctl: refused: error denied\n"},
        {"error denied: token required", "tintlimb-ctl: refused: error denied: token required\n"},
        {"error busy: controlled from 127.0.0.1:5000",
         "tintlimb-ctl: refused: error busy: controlled from 127.0.0.1:5000\n"},
        {"error usage: token SECRET", "tintlimb-ctl: the token was refused: error usage: token SECRET\n"},
    };
    // Whatever the reason, the run ends here and the "state" line never gets its turn. An answer
    // of denied or busy is worded as a refusal of the connection, a usage error as a refusal of
    // the token.
    for (const auto& r : refusals) {
        AnswerBook book = book_for(ControlMode::script, {"state"}, true);
        const AnswerStep step = book.take_answer(r.answer);
        EXPECT_EQ(step.out, "") << r.answer;
        EXPECT_EQ(step.err, r.err);
        EXPECT_TRUE(step.finished);
        EXPECT_EQ(step.exit_status, kExitErrorAnswer);
    }

    // Another controller holding the arm: the first command gets it, not as a script error.
    AnswerBook busy = book_for(ControlMode::script, {"state"});
    const AnswerStep step = busy.take_answer("error busy: controlled from [::1]:4000");
    EXPECT_EQ(step.out + step.err, "tintlimb-ctl: refused: error busy: controlled from [::1]:4000\n");
    EXPECT_EQ(step.exit_status, kExitErrorAnswer);
}

TEST(AnswerBook, AnswersNoControlPortWouldSendEndTheRunAsAConnectionFault) {
    const struct {
        std::string answer;
        bool cut;
        std::string err;
    } cases[] = {
        {"HTTP/1.1 400 Bad Request",
         false,
         "tintlimb-ctl: the server's answer is neither ok nor error: \"HTTP/1.1 400 Bad Request\"\n"},
        {"okay", false, "tintlimb-ctl: the server's answer is neither ok nor error: \"okay\"\n"},
        {"\x1b[2J", false, "tintlimb-ctl: the server's answer is neither ok nor error: \"\\x1B[2J\"\n"},
        {"ok", true, "tintlimb-ctl: the server's answer is neither ok nor error: \"ok\"\n"},
    };
    // "okay" shows that the first word must match whole, not just begin with ok. The escape byte
    // must come out as the visible text \x1B, so that a terminal does not act on it. The last case
    // is a good "ok" that still fails because it is passed as cut.
    for (const auto& c : cases) {
        AnswerBook book = book_for(ControlMode::script, {"state"});
        const AnswerStep step = book.take_answer(c.answer, c.cut);
        EXPECT_EQ(step.out, "");
        EXPECT_EQ(step.err, c.err);
        EXPECT_TRUE(step.finished);
        EXPECT_EQ(step.exit_status, kExitConnection);
    }

    // One line, two oks: the first settles the line, the second finds nothing waiting and is a
    // connection fault.
    AnswerBook book = book_for(ControlMode::script, {"state"});
    book.take_answer("ok");
    const AnswerStep extra = book.take_answer("ok");
    EXPECT_EQ(extra.err, "tintlimb-ctl: the server sent an answer no line asked for: \"ok\"\n");
    EXPECT_EQ(extra.exit_status, kExitConnection);
}

TEST(AnswerBook, ClosedConnectionNamesTheFirstLineLeftWithoutAnswer) {
    AnswerBook script = book_for(ControlMode::script, kScript);
    script.take_answer("ok");
    AnswerStep step = script.connection_closed();
    EXPECT_EQ(step.err, "tintlimb-ctl: the server closed the connection before answering line 5\n");
    EXPECT_EQ(step.exit_status, kExitConnection);

    step = book_for(ControlMode::one_command, {"home"}).connection_closed();
    EXPECT_EQ(step.err, "tintlimb-ctl: the server closed the connection before answering the command\n");

    // Both the token and the command are unanswered; the token is named because its answer was due
    // first.
    step = book_for(ControlMode::one_command, {"home"}, true).connection_closed();
    EXPECT_EQ(step.err, "tintlimb-ctl: the server closed the connection before answering the token\n");

    // No line is noted and the end is not marked, so there is nothing to name in the message, but
    // closing is still a fault.
    AnswerBook unfinished(ControlMode::script);  // every answer came, but the script goes on
    step = unfinished.connection_closed();
    EXPECT_EQ(step.err, "tintlimb-ctl: the server closed the connection\n");
    EXPECT_EQ(step.exit_status, kExitConnection);
}

// The second AnswerShow flag keeps a script going after an error; a terminal does so without it.
// Only the script names the line on err.
TEST(AnswerBook, KeepGoingAndTerminalPrintEveryErrorAndEndWithStatusOne) {
    const struct {
        ControlMode mode;
        AnswerShow show;
        std::string err;  // what the error answer puts on standard error
    } cases[] = {
        {ControlMode::script, {false, true}, "-:5: error unreachable: 1 2\n"},
        {ControlMode::terminal, {}, ""},
    };
    for (const auto& c : cases) {
        AnswerBook book = book_for(c.mode, kScript, false, c.show);
        EXPECT_FALSE(book.take_answer("ok").finished);
        AnswerStep step = book.take_answer("error unreachable: 1 2");
        EXPECT_EQ(step.out, "error unreachable: 1 2\n");
        EXPECT_EQ(step.err, c.err);
        EXPECT_FALSE(step.finished);
        // Another controller holding the arm refuses one command; the session goes on.
        step = book.take_answer("error busy: controlled from 127.0.0.1:5000");
        EXPECT_EQ(step.out, "error busy: controlled from 127.0.0.1:5000\n");
        EXPECT_FALSE(step.finished);
        EXPECT_FALSE(book.take_answer("ok").finished);
        EXPECT_TRUE(book.complete());
        // The last ok does not wipe out the earlier errors. Since the book is complete, closing
        // the connection afterwards keeps this status too and does not turn into a connection
        // fault.
        EXPECT_EQ(book.exit_status(), kExitErrorAnswer);
        EXPECT_EQ(book.connection_closed().exit_status, kExitErrorAnswer);
    }
}

// The echo is part of the step returned for the answer, not printed when the line is noted, so
// each command stands right above its own answer. The comment line is neither echoed nor counted.
TEST(AnswerBook, EchoPrintsEachCommandBeforeItsAnswer) {
    // At 305 characters this is longer than kLongestEcho, so the echo is cut there and marked with
    // " ...".
    const std::string long_path = "path " + std::string(300, '1');
    AnswerBook book = book_for(ControlMode::script, {"paint on\r", "# not sent", long_path});
    AnswerBook echoed = book_for(ControlMode::script, {"paint on\r", "# not sent", long_path}, false, {true, false});
    EXPECT_EQ(echoed.take_answer("ok").out, "tintlimb> paint on\nok\n");
    EXPECT_EQ(echoed.take_answer("error toolong: x").out,
              "tintlimb> " + long_path.substr(0, kLongestEcho) + " ...\nerror toolong: x\n");
    EXPECT_EQ(book.take_answer("ok").out, "ok\n");
}

TEST(AnswerBook, RealTimeAnswersOvertakeAndWatchLinesAreNoAnswers) {
    // Four answers are due: "?x" only looks like a query and waits its turn like any other
    // command.
    AnswerBook book = book_for(ControlMode::script, {"moveto 1 2", " ? ", "?x", "state"});
    EXPECT_TRUE(is_real_time_query(" ?\r"));
    EXPECT_FALSE(is_real_time_query("?x"));
    // The "?" is answered at once, ahead of the move and of "?x" (an unknown command, in its turn).
    EXPECT_EQ(book.take_answer("now joints 1 2 3 tip 4 5 paint on").out, "now joints 1 2 3 tip 4 5 paint on\n");
    EXPECT_EQ(book.take_answer("state joints 1 2 3 tip 4 5 paint on").out, "state joints 1 2 3 tip 4 5 paint on\n");
    // Of the four, only the "?" has been settled, by the "now" line. The "state" line was printed
    // but took nobody's place.
    EXPECT_EQ(book.waiting(), 3u);
    EXPECT_FALSE(book.take_answer("ok").finished);
    EXPECT_FALSE(book.take_answer("error unknown: \"?x\"").out.empty());

    AnswerBook extra = book_for(ControlMode::script, {"home"});
    // "home" is waiting, but a "now" line can only answer a "?", and none was sent.
    EXPECT_EQ(extra.take_answer("now joints 1 2 3 tip 4 5 paint on").exit_status, kExitConnection);
    // An error nobody asked for is the server's last word: shown, status 1.
    extra.take_answer("ok");
    // Unlike an extra ok, which is a connection fault, an extra error ends with the status of an
    // error answer.
    const AnswerStep idle = extra.take_answer("error interrupted: idle");
    EXPECT_EQ(idle.err, "tintlimb-ctl: the server says: error interrupted: idle\n");
    EXPECT_EQ(idle.exit_status, kExitErrorAnswer);

    AnswerBook watch = book_for(ControlMode::one_command, {"watch"});
    // The ok to "watch" only starts the stream of lines, so the book must stay open after it, and
    // a connection that closes then counts as lost.
    watch.keep_watching();
    watch.take_answer("ok");
    EXPECT_FALSE(watch.complete());
    EXPECT_EQ(watch.connection_closed().exit_status, kExitConnection);
}
