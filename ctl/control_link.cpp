#include "ctl/control_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <editline/readline.h>

#include "ctl/control_lines.h"
#include "platform/net.h"

namespace {

// Script lines are read no further ahead than this many bytes waiting to be
// sent; the server, in turn, stops reading when 1,000 commands wait.
constexpr std::size_t kMostUnsent = 256 * 1024;
constexpr int kChunk = 64 * 1024;

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Prints a step's text; true when the run ends with it.
bool show(const AnswerStep& step, std::ostream& out, std::ostream& err) {
    // Flushed at once, so that a program reading the output through a pipe sees each answer as it
    // comes.
    if (!step.out.empty()) out << step.out << std::flush;
    if (!step.err.empty()) err << step.err << std::flush;
    return step.finished;
}

}  // namespace

ControlSocket connect_control(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const AddressList addresses(host.c_str(), port.c_str(), hints);
    if (addresses.error() != 0) return {OwnedSocket(), gai_strerror(addresses.error())};

    std::string problem = "no address to connect to";
    // Addresses are tried in the order given until one connects; each failure replaces problem, so
    // the last address's error is what gets reported.
    for (const addrinfo* address = addresses.first(); address != nullptr; address = address->ai_next) {
        OwnedSocket attempt(::socket(address->ai_family, address->ai_socktype, address->ai_protocol));
        if (attempt.valid() && ::connect(attempt.get(), address->ai_addr, address->ai_addrlen) == 0)
            return {std::move(attempt), ""};
        problem = std::strerror(last_socket_error());
    }
    return {OwnedSocket(), problem};
}

int run_exchange(int socket, AnswerBook& book, std::string opening, int script_fd, std::ostream& out,
                 std::ostream& err) {
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0) {
        err << "tintlimb-ctl: cannot use the connection: " << std::strerror(errno) << "\n";
        return kExitConnection;
    }

    std::string unsent = std::move(opening);
    std::size_t sent = 0;  // bytes of unsent already gone
    bool sending = true;   // false once the server will take nothing more
    bool reading_script = script_fd >= 0;
    if (!reading_script) book.note_end_of_lines();
    StreamLines script(kLongestLine);
    StreamLines answers(kLongestAnswer);
    std::string buffer(kChunk, '\0');

    const auto take_script_line = [&](const CutLine& line) {
        if (book.note_line(line.text) && sending) {
            unsent += line.text;
            unsent += '\n';
        }
    };

    while (true) {
        if (!reading_script && sent == unsent.size() && book.complete()) return book.exit_status();

        pollfd watched[2] = {{socket, POLLIN, 0}, {script_fd, POLLIN, 0}};
        if (sent < unsent.size()) watched[0].events |= POLLOUT;
        const bool want_script = reading_script && unsent.size() - sent < kMostUnsent;
        if (::poll(watched, want_script ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            err << "tintlimb-ctl: poll failed: " << std::strerror(errno) << "\n";
            return kExitConnection;
        }

        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const int received = receive_bytes(socket, buffer.data(), kChunk);
            if (received > 0) {
                for (const CutLine& answer : answers.feed(std::string_view(buffer.data(), received))) {
                    const AnswerStep step = book.take_answer(answer.text, answer.cut);
                    if (show(step, out, err)) return step.exit_status;
                }
            } else if (received == 0 || !would_block(last_socket_error())) {
                if (!reading_script && sent == unsent.size() && book.complete()) return book.exit_status();
                const AnswerStep step = book.connection_closed();
                show(step, out, err);
                return step.exit_status;
            }
        }

        if (sending && (watched[0].revents & POLLOUT)) {
            const int count = static_cast<int>(std::min<std::size_t>(unsent.size() - sent, kChunk));
            const int gone = send_bytes(socket, unsent.data() + sent, count);
            if (gone > 0) {
                sent += static_cast<std::size_t>(gone);
                if (sent == unsent.size() || sent > kMostUnsent) {
                    unsent.erase(0, sent);
                    sent = 0;
                }
            } else if (gone < 0 && !would_block(last_socket_error())) {
                // The server has stopped taking lines; the answers it sent
                // before that are still read, then its close is reported.
                sending = false;
                unsent.clear();
                sent = 0;
            }
        }

        if (want_script && (watched[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t count = ::read(script_fd, buffer.data(), buffer.size());
            if (count > 0) {
                for (const CutLine& line : script.feed(std::string_view(buffer.data(), count))) take_script_line(line);
            } else if (count == 0) {
                if (script.has_rest()) take_script_line(script.take_rest());
                book.note_end_of_lines();
                reading_script = false;
            } else if (errno != EINTR && errno != EAGAIN) {
                err << "tintlimb-ctl: cannot read the script: " << std::strerror(errno) << "\n";
                return kExitUsage;
            }
        }
    }
}

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void note_interrupt(int) { g_interrupted = 1; }

// Ctrl+C while a command runs: noted, so that the wait for its answer can
// send stop; at the prompt it ends the program as usual.
void catch_interrupts(bool catching) {
    struct sigaction action {};
    action.sa_handler = catching ? note_interrupt : SIG_DFL;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: the poll returns, and stop goes out at once
    sigaction(SIGINT, &action, nullptr);
    g_interrupted = 0;
}

bool send_all(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const int gone =
            send_bytes(socket, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), kChunk)));
        if (gone < 0 && (last_socket_error() == EINTR || would_block(last_socket_error()))) continue;
        if (gone <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(gone));
    }
    return true;
}

// Reads and shows what the server sends until no answer is waiting (wait
// true) or until nothing more has come (wait false). Returns -1 to go on, or
// the exit status the run ends with.
int take_answers(int socket, AnswerBook& book, StreamLines& answers, bool wait, std::ostream& out, std::ostream& err) {
    std::string buffer(kChunk, '\0');
    while (true) {
        if (wait && book.waiting() == 0) return -1;
        pollfd watched{socket, POLLIN, 0};
        const int ready = ::poll(&watched, 1, wait ? -1 : 0);
        if (ready < 0 && errno == EINTR) {
            if (g_interrupted) {
                g_interrupted = 0;
                if (book.note_line("stop") && !send_all(socket, "stop\n")) {
                    show(book.connection_closed(), out, err);
                    return kExitConnection;
                }
            }
            continue;
        }
        if (ready < 0) {
            err << "tintlimb-ctl: poll failed: " << std::strerror(errno) << "\n";
            return kExitConnection;
        }
        if (ready == 0) return -1;
        const int received = receive_bytes(socket, buffer.data(), kChunk);
        if (received < 0 && last_socket_error() == EINTR) continue;
        if (received <= 0) {
            const AnswerStep step = book.connection_closed();
            show(step, out, err);
            return step.exit_status;
        }
        for (const CutLine& answer : answers.feed(std::string_view(buffer.data(), received))) {
            const AnswerStep step = book.take_answer(answer.text, answer.cut);
            if (show(step, out, err)) return step.exit_status;
        }
    }
}

}  // namespace

int run_terminal(int socket, AnswerBook& book, const std::string& opening, std::ostream& out, std::ostream& err) {
    StreamLines answers(kLongestAnswer);
    if (!opening.empty() && !send_all(socket, opening)) {
        show(book.connection_closed(), out, err);
        return kExitConnection;
    }
    catch_interrupts(true);
    int status = take_answers(socket, book, answers, true, out, err);
    catch_interrupts(false);
    if (status >= 0) return status;

    using_history();
    while (true) {
        // State lines of a watch that came meanwhile, or the server's leaving.
        status = take_answers(socket, book, answers, false, out, err);
        if (status >= 0) return status;
        char* typed = readline(kPrompt);
        if (typed == nullptr) break;  // Ctrl+D
        std::string line(typed);
        std::free(typed);
        if (line.find_first_not_of(" \t") != std::string::npos) add_history(line.c_str());
        if (line.size() > kLongestLine) {
            err << "tintlimb-ctl: a line holds at most " << kLongestLine << " bytes\n";
            continue;
        }
        // What came while the person typed: the server may have let this
        // connection go meanwhile (an idle controller), and says so first.
        status = take_answers(socket, book, answers, false, out, err);
        if (status >= 0) return status;
        if (!book.note_line(line)) continue;  // blank or a comment
        if (!send_all(socket, line + "\n")) {
            show(book.connection_closed(), out, err);
            return kExitConnection;
        }
        catch_interrupts(true);
        status = take_answers(socket, book, answers, true, out, err);
        catch_interrupts(false);
        if (status >= 0) return status;
    }
    out << "\n" << std::flush;
    return book.exit_status();
}
