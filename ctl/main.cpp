// tintlimb-ctl: drives the arm of tintlimb-server --control from the command
// line. One command given as words is sent and its answer printed; without
// one, the lines of standard input are sent as a script, pipelined, and every
// answer printed as it comes, or, at a terminal, typed one at a time at a
// prompt. The control port's contract is docs/CONTROL.md.
#include <unistd.h>

#include <iostream>

#include "ctl/answer_book.h"
#include "ctl/control_lines.h"
#include "ctl/control_link.h"
#include "platform/command_line.h"

namespace {

// The name also heads the error lines main prints itself. The text repeats the default port, the
// range 1 to 65535 and the exit statuses by hand, so a change to kDefaultPort, to the range check
// or to a returned status must be made here too.
const ProgramAbout kAbout{"tintlimb-ctl",
                          "Usage: tintlimb-ctl [OPTION]... [COMMAND [ARG]...]\n"
                          "Drives the arm of tintlimb-server --control. With a COMMAND, sends it (its\n"
                          "words joined by single spaces) and prints the server's answer; \"watch\" then\n"
                          "prints the arm's state lines until interrupted. Without one, sends the lines\n"
                          "of standard input as a script without waiting between them, prints every\n"
                          "answer, and stops at the first error answer, which it also reports on\n"
                          "standard error as -:LINE: ANSWER. Blank lines and lines starting with # are\n"
                          "not sent. On a terminal, without a COMMAND, it prompts for one command at a\n"
                          "time, with line editing and history, and prints each answer; an error does\n"
                          "not end the session (Ctrl+C stops a running command, Ctrl+D ends).\n"
                          "\n"
                          "      --host HOST        connect to HOST instead of localhost\n"
                          "      --port N           connect to TCP port N (1 to 65535) instead of 27016\n"
                          "      --token-file FILE  send the secret on the first line of FILE first\n"
                          "      --echo             print each command (after \"tintlimb> \") before its\n"
                          "                         answer\n"
                          "      --keep-going       run the whole script, past error answers\n"
                          "  -h, --help             show this help and exit\n"
                          "      --version          show the version and exit\n"
                          "\n"
                          "Exit status: 0 when every answer was ok; 1 on an error answer (also when\n"
                          "--keep-going or a terminal session went on past it) or when the server\n"
                          "refuses the controller; 2 for a usage error or a token file that is missing,\n"
                          "unreadable or holds no good secret; 3 when the server cannot be reached or\n"
                          "closes the connection before every answer came.\n"};

const char* const kDefaultPort = "27016";

}  // namespace

// Options, port, host, token file and command words are settled before connecting, so a mistake in
// one of them ends the run with its own exit status and the server never sees a connection.
int main(int argc, char** argv) {
    const std::vector<std::string> options_with_values{"--host", "--port", "--token-file"};
    // The names listed here are the ones marked true in the table given to read_command_line; an
    // option that takes a value has to be in both.
    const std::vector<std::string> words = end_options_at_command(argc, argv, options_with_values);
    // These pointers borrow from argv and words, so words must stay alive and unchanged while they
    // are in use.
    std::vector<const char*> arguments{argv[0]};
    for (const std::string& word : words) arguments.push_back(word.c_str());
    const CommandLine command_line = read_command_line(
        static_cast<int>(arguments.size()),
        arguments.data(),
        kAbout,
        {{"--host", true}, {"--port", true}, {"--token-file", true}, {"--echo", false}, {"--keep-going", false}},
        static_cast<std::size_t>(-1),
        std::cout,
        std::cerr);
    if (!command_line.proceed) return command_line.exit_status;

    const std::optional<long> port_number =
        read_number_option(command_line, "--port", 1, 65535, std::stol(kDefaultPort), kAbout, std::cerr);
    if (!port_number) return kExitUsage;
    const std::string host = command_line.has("--host") ? command_line.options.at("--host") : "localhost";
    // Only an explicit empty --host gets here, as the default is not empty.
    if (host.empty()) return report_usage_error(kAbout, "--host needs a host name or address", std::cerr);

    // Operands decide first and the terminal second: "tintlimb-ctl watch" typed at a terminal is
    // still one command, no operands at a terminal gives the prompt, and no operands with piped
    // input gives a script.
    const bool one_command = !command_line.operands.empty();
    const bool terminal = !one_command && ::isatty(STDIN_FILENO) == 1;
    AnswerShow show;
    show.echo = command_line.has("--echo") && !terminal;  // a terminal shows what was typed already
    show.keep_going = command_line.has("--keep-going");
    AnswerBook book(one_command ? ControlMode::one_command
                    : terminal  ? ControlMode::terminal
                                : ControlMode::script,
                    show);
    // Gathers what must reach the server before any script or typed line: the token line if there
    // is one, then the command. With a token and the command watch it becomes "token
    // SECRET\nwatch\n".
    std::string opening;
    if (command_line.has("--token-file")) {
        SecretRead token = read_secret_file(command_line.options.at("--token-file"));
        if (!token.problem.empty()) {
            std::cerr << kAbout.name << ": " << token.problem << "\n";
            return kExitUsage;
        }
        opening = "token " + token.secret + "\n";
        // Overwrites this copy with zeros of the same length; it has to follow the line above,
        // which still reads the secret.
        token.secret.assign(token.secret.size(), '\0');
        // The book must hear of lines in the order they stand in opening, so the token's answer is
        // expected before the command is noted below.
        book.expect_token_answer();
    }
    if (one_command) {
        const OneCommand command = join_command_words(command_line.operands);
        if (!command.problem.empty()) return report_usage_error(kAbout, command.problem, std::cerr);
        book.note_line(command.line);
        // The whole joined line is compared, so only the bare word watch makes the book go on
        // after the answer.
        if (command.line == "watch") book.keep_watching();
        opening += command.line + "\n";
    }

    // connection owns the socket and the calls below only borrow its descriptor, so it has to live
    // until they return.
    ControlSocket connection = connect_control(host, std::to_string(*port_number));
    if (!connection.socket.valid()) {
        std::cerr << kAbout.name << ": cannot connect to " << host << " port " << *port_number << ": "
                  << connection.problem << "\n";
        return kExitConnection;
    }
    if (terminal) return run_terminal(connection.socket.get(), book, opening, std::cout, std::cerr);
    // With one command, -1 says there is no script to read, so standard input is left alone even
    // when it is a pipe. opening is moved because nothing here uses it afterwards.
    return run_exchange(
        connection.socket.get(), book, std::move(opening), one_command ? -1 : STDIN_FILENO, std::cout, std::cerr);
}
