// tintlimb-ctl: drives the arm of tintlimb-server --control from the command
// line. One command given as words is sent and its answer printed; without
// one, the lines of standard input are sent as a script, pipelined, and every
// answer printed as it comes. The control port's contract is docs/CONTROL.md.
#include <unistd.h>

#include <iostream>

#include "ctl/answer_book.h"
#include "ctl/control_lines.h"
#include "ctl/control_link.h"
#include "platform/command_line.h"

namespace {

// The text repeats by hand what the code decides elsewhere: the default port, the accepted range
// and the exit statuses. A change to any of these has to be made here as well.
const ProgramAbout kAbout{"tintlimb-ctl",
                          "Usage: tintlimb-ctl [OPTION]... [COMMAND [ARG]...]\n"
                          "Drives the arm of tintlimb-server --control. With a COMMAND, sends it (its\n"
                          "words joined by single spaces) and prints the server's answer. Without one,\n"
                          "sends the lines of standard input as a script without waiting between them,\n"
                          "prints every answer, and stops at the first error answer, which it also\n"
                          "reports on standard error as -:LINE: ANSWER. Blank lines and lines starting\n"
                          "with # are not sent.\n"
                          "\n"
                          "      --host HOST        connect to HOST instead of localhost\n"
                          "      --port N           connect to TCP port N (1 to 65535) instead of 27016\n"
                          "      --token-file FILE  send the secret on the first line of FILE first\n"
                          "  -h, --help             show this help and exit\n"
                          "      --version          show the version and exit\n"
                          "\n"
                          "Exit status: 0 when every answer was ok; 1 on an error answer or when the\n"
                          "server refuses the controller; 2 for a usage error or a token file that is\n"
                          "missing, unreadable or holds no good secret; 3 when the server cannot be\n"
                          "reached or closes the connection before every answer came.\n"};

// Kept as text and turned into a number where --port is read, to serve as the value used when that
// option is absent.
const char* const kDefaultPort = "27016";

}  // namespace

// Options, token file and command words are all checked before connecting, so a mistake in them
// ends the run without the server seeing a connection. What is to be sent first gathers in
// opening, while book is told of the same lines in the same order.
int main(int argc, char** argv) {
    // The same three names are given to read_command_line below, so a new option that takes a
    // value belongs in both lists.
    const std::vector<std::string> options_with_values{"--host", "--port", "--token-file"};
    const std::vector<std::string> words = end_options_at_command(argc, argv, options_with_values);
    std::vector<const char*> arguments{argv[0]};
    // Only pointers are stored, so words must stay alive and unchanged for as long as arguments is
    // read.
    for (const std::string& word : words) arguments.push_back(word.c_str());
    const CommandLine command_line = read_command_line(static_cast<int>(arguments.size()),
                                                       arguments.data(),
                                                       kAbout,
                                                       {{"--host", true}, {"--port", true}, {"--token-file", true}},
                                                       static_cast<std::size_t>(-1),
                                                       std::cout,
                                                       std::cerr);
    if (!command_line.proceed) return command_line.exit_status;

    const std::optional<long> port_number =
        read_number_option(command_line, "--port", 1, 65535, std::stol(kDefaultPort), kAbout, std::cerr);
    if (!port_number) return kExitUsage;
    const std::string host = command_line.has("--host") ? command_line.options.at("--host") : "localhost";
    // An explicit --host "" counts as given and so does not fall back to localhost; it is refused
    // here.
    if (host.empty()) return report_usage_error(kAbout, "--host needs a host name or address", std::cerr);

    // The presence of operands settles both the mode of book and, at the end, whether standard
    // input is read at all.
    const bool one_command = !command_line.operands.empty();
    AnswerBook book(one_command ? ControlMode::one_command : ControlMode::script);
    std::string opening;
    if (command_line.has("--token-file")) {
        SecretRead token = read_secret_file(command_line.options.at("--token-file"));
        if (!token.problem.empty()) {
            std::cerr << kAbout.name << ": " << token.problem << "\n";
            return kExitUsage;
        }
        // The token has to be the first line sent, so it is placed in opening, and its answer
        // expected in book, before any command is added.
        opening = "token " + token.secret + "\n";
        token.secret.assign(token.secret.size(), '\0');
        book.expect_token_answer();
    }
    if (one_command) {
        const OneCommand command = join_command_words(command_line.operands);
        if (!command.problem.empty()) return report_usage_error(kAbout, command.problem, std::cerr);
        // The book gets the line without its newline, the socket with it: the words home and now
        // would be noted as "home now" and sent as "home now\n", after the token line if there is
        // one.
        book.note_line(command.line);
        opening += command.line + "\n";
    }

    ControlSocket connection = connect_control(host, std::to_string(*port_number));
    if (!connection.socket.valid()) {
        std::cerr << kAbout.name << ": cannot connect to " << host << " port " << *port_number << ": "
                  << connection.problem << "\n";
        return kExitConnection;
    }
    // The call gets the bare descriptor while connection keeps ownership, so connection must live
    // until it returns. In script mode without a token, opening is empty and the first bytes sent
    // come from standard input.
    return run_exchange(
        connection.socket.get(), book, std::move(opening), one_command ? -1 : STDIN_FILENO, std::cout, std::cerr);
}
