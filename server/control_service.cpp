/*
 * Accepts controllers over TCP, splits their input into lines and decides line by line whether to
 * answer here, refuse, or queue the line for the executor that drives the arm. The service keeps
 * the listeners, the connections and the one holder, while pending handlers keep a connection
 * alive through the shared pointer they capture. A lease from the queue ties commands and answers
 * to one hold, so an answer to an earlier lease is dropped. Reading pauses when the mailbox is
 * full or too many answer bytes wait, and resumes from finished writes and from room(). Connection
 * state has no lock: calls from the window side are posted to the io_context, which one thread
 * must run.
 */
#include "server/control_service.h"

#include <algorithm>
#include <array>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <deque>

#include "control/control_token.h"
#include "control/line_splitter.h"
#include "platform/listener.h"

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// How long a controller has for its token line, and how long a wrong one
// waits for its answer (so that guessing is slow).
constexpr auto kTokenDeadline = std::chrono::seconds(10);
constexpr auto kDeniedPause = std::chrono::seconds(1);

}  // namespace

// One connection to the control port, on the network thread: watching at
// first, holding the arm once it sends a command that needs it (and nobody
// else holds it).
class ControlConnection : public std::enable_shared_from_this<ControlConnection> {
public:
    // The timers take their executor from the member socket_, as the parameter has been moved from
    // by then. This needs socket_ declared before them, because members are initialized in the
    // order of declaration.
    ControlConnection(tcp::socket socket, ControlService& service, std::string address)
        : address_(std::move(address)),
          socket_(std::move(socket)),
          service_(service),
          timer_(socket_.get_executor()),
          idle_timer_(socket_.get_executor()),
          pace_timer_(socket_.get_executor()) {}

    const std::string& address() const { return address_; }
    // Set once, in close(), and never cleared: handlers that complete later look at it before
    // touching the connection.
    bool gone() const { return gone_; }
    bool holds_arm() const { return holding_; }
    // Keeps its value after the hold has ended, so it says nothing about holding by itself; that
    // is what holds_arm() is for.
    uint64_t lease() const { return lease_; }

    // Too many connections already: say so and hang up.
    void refuse_full(std::size_t most) {
        // Set before the line is written, so that the write's completion finds the closing phase
        // and an empty queue and hangs up. This connection is not in the service's list: only the
        // pending write keeps it alive.
        phase_ = Phase::closing;
        write_line("error busy: too many controllers (at most " + std::to_string(most) + " at once)");
    }

    // With a secret, nothing but the token line until it has been given.
    void start() {
        // Without a secret phase_ keeps its initial value, open, and commands are taken from the
        // first line.
        if (service_.secret_) {
            phase_ = Phase::token;
            timer_.expires_after(kTokenDeadline);
            // The phase is tested as well as the error: cancel() cannot call back a handler that
            // has already expired and been queued with success.
            timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
                if (!error && self->phase_ == Phase::token) self->deny_missing_token();
            });
        }
        read_more();
    }

    void write_line(std::string text, bool state_line = false) {
        if (gone_) return;
        text += '\n';
        // Counts the line feed too, and is taken back by the same size when the write completes,
        // so the sum matches the queue, the line being written included.
        unsent_bytes_ += text.size();
        unsent_.push_back({std::move(text), state_line});
        write_next();
    }

    // The mailbox or the answers had no room; there may be some now.
    void resume() {
        // Lines already split come first: the splitter may hold whole lines left behind by a
        // pause, and no new bytes need arrive to bring them out.
        take_lines();
        read_more();
    }

    // This connection holds the arm now, with a new lease.
    void hold(uint64_t lease) {
        holding_ = true;
        lease_ = lease;
        watch_idleness(service_.settings_.idle);
    }

    // Turning it on again while already watching sends the current state once more, even if its
    // version has been streamed.
    void set_watching(bool on) {
        watching_ = on;
        if (!on) {
            pace_timer_.cancel();
            return;
        }
        streamed_any_ = false;  // the arm as it is now comes first
        stream();
    }

    // The newest state, if this one watches and its pace allows; otherwise
    // once the line waiting has gone or the pace's timer fires.
    void stream() {
        // At most one state line is among the unsent, so a slow reader gets fewer states, not a
        // growing backlog. If versions 5, 6 and 7 are posted while the line for 4 is being
        // written, its completion calls stream() again and, the pace allowing, only 7 follows.
        if (!watching_ || gone_ || phase_ == Phase::closing || state_waiting_) return;
        const ArmBoard::Reading reading = service_.board_.read();
        if (streamed_any_ && reading.version == streamed_version_) return;
        const double wait = pace_.wait_ms(now_ms());
        if (wait > 0) {
            if (pace_armed_) return;
            pace_armed_ = true;
            // The fraction of a microsecond is cut off and one added, so the timer does not fire
            // before the pace allows: a wait of 12.3456 ms becomes 12345 + 1 = 12346 microseconds.
            pace_timer_.expires_after(std::chrono::microseconds(static_cast<long long>(wait * 1000) + 1));
            pace_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
                // Cleared on cancellation too; otherwise no later wait could be armed.
                self->pace_armed_ = false;
                if (!error) self->stream();
            });
            return;
        }
        streamed_any_ = true;
        streamed_version_ = reading.version;
        pace_.sent(now_ms());
        // Cleared by the completion handler in write_next() once this very line has been written.
        state_waiting_ = true;
        write_line("state " + report_words(reading.report), true);
    }

    // Let go by hand: its last answers are queued already.
    void released() {
        if (!holding_) return;
        holding_ = false;
        service_.console_.print("Controller from %s released by hand\n", address_.c_str());
        finish_and_close();
    }

private:
    // In token only the token line is accepted, in open commands are taken, and in closing nothing
    // more is read while what is queued still goes out; the write that empties the queue then
    // closes the socket.
    enum class Phase { token, open, closing };

    struct Unsent {
        std::string text;
        bool state_line = false;
    };

    // The steady clock, so a change of the system's time neither stalls nor rushes the stream.
    static double now_ms() {
        using namespace std::chrono;
        return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
    }

    // A full mailbox holds back only the holder, since the others put nothing into it. The limit
    // on unsent bytes holds for everyone: who does not read the answers is not read from either,
    // until writes bring the sum down again.
    bool paused() const {
        return phase_ != Phase::open || (holding_ && service_.queue_.full()) || unsent_bytes_ > kMostUnsentAnswerBytes;
    }

    void read_more() {
        if (reading_ || gone_ || phase_ == Phase::closing) return;
        // paused() is asked in the open phase only: it is true in the token phase as well, where
        // it would keep the token line from ever being read.
        if (phase_ == Phase::open && paused()) return;
        reading_ = true;
        socket_.async_read_some(asio::buffer(buffer_),
                                [self = shared_from_this()](const boost::system::error_code& error, std::size_t count) {
                                    self->reading_ = false;
                                    if (self->gone_) return;
                                    // The end of the stream arrives as an error too, so a peer
                                    // that closes its sending side counts as having left.
                                    if (error) {
                                        self->leave();
                                        return;
                                    }
                                    self->splitter_.feed(std::string_view(self->buffer_.data(), count));
                                    self->take_lines();
                                    self->read_more();
                                });
    }

    void take_lines() {
        // Everything is tested again before each line, because the line before may have closed the
        // connection, ended the token phase or filled the mailbox. A line not taken stays in the
        // splitter for resume().
        while (!gone_ && phase_ != Phase::closing) {
            if (phase_ == Phase::open && paused()) return;
            std::optional<SplitLine> line = splitter_.next();
            if (!line) return;
            last_heard_ = std::chrono::steady_clock::now();
            if (phase_ == Phase::token)
                check_token(*line);
            else
                pass_on(*line);
        }
    }

    // Routes one line. `now` is answered from the board for anyone, past the queue. Without the
    // arm, refused lines and reading commands are answered here, and any other command first has
    // to take the arm. From the holder everything else goes through the queue, even a refused line
    // with its ready answer, so that answers come back in the order the lines were sent.
    void pass_on(const SplitLine& line) {
        ControlQueue& queue = service_.queue_;
        ParsedLine parsed;
        if (line.too_long) {
            parsed.kind = ParsedLine::Kind::refused;
            parsed.answer = too_long_answer();
        } else {
            parsed = parse_control_line(line.text);
        }
        if (parsed.kind == ParsedLine::Kind::skip) return;
        const bool command = parsed.kind == ParsedLine::Kind::command;
        if (command && parsed.command.verb == ControlVerb::now) {
            write_line("now " + report_words(service_.board_.read().report));
            return;
        }
        if (!holding_) {
            // A refused line changes nothing: its answer needs no arm.
            if (!command) {
                write_line(parsed.answer);
                return;
            }
            if (only_reads(parsed.command.verb)) {
                answer_at_once(parsed.command.verb);
                return;
            }
            // While the arm is free, a stop is answered without taking it. While someone else
            // holds it, the stop falls through to take_arm(), which fails, and is answered as
            // busy.
            const bool free = !service_.holder_ || service_.holder_->gone() || !service_.holder_->holds_arm();
            if (parsed.command.verb == ControlVerb::stop && free) {
                write_line("ok");  // nothing of its own to stop
                return;
            }
            // On success hold() has already run and set lease_, so the command that took the arm
            // is queued below under the new lease.
            if (!service_.take_arm(shared_from_this())) {
                refuse_busy();
                return;
            }
        }
        // Stops are kept apart from the waiting commands: the executor answers them at the start
        // of a run, before it takes the next command.
        if (command && parsed.command.verb == ControlVerb::stop)
            queue.stop(lease_);
        else
            queue.add(lease_, std::move(parsed));
    }

    // What a connection that does not hold the arm may ask, answered now.
    void answer_at_once(ControlVerb verb) {
        switch (verb) {
        case ControlVerb::state:
            write_line("ok " + report_words(service_.board_.read().report));
            return;
        case ControlVerb::help:
            write_line(help_answer());
            return;
        case ControlVerb::watch:
            write_line("ok");
            set_watching(true);
            return;
        // Streaming ends before the ok is queued. A state line already waiting still goes out, but
        // ahead of the ok.
        case ControlVerb::unwatch:
            set_watching(false);
            write_line("ok");
            return;
        default:
            write_line("ok");  // token: changes nothing once in
        }
    }

    void refuse_busy() {
        const std::string holder = service_.holder_ ? service_.holder_->address() : std::string("another controller");
        write_line("error busy: controlled from " + holder);
        // Each refused command gets its answer above; only the console line and the notice are
        // limited to the first.
        if (refused_before_) return;
        refused_before_ = true;  // one line per connection, however often it asks
        char line[256];
        std::snprintf(
            line, sizeof line, "Controller from %s refused: controlled from %s", address_.c_str(), holder.c_str());
        service_.console_.print_limited(LineKind::refused, "%s\n", line);
        if (service_.on_notice) service_.on_notice(line);
    }

    void check_token(const SplitLine& line) {
        if (line.too_long) {
            deny_missing_token();
            return;
        }
        const ParsedLine parsed = parse_control_line(line.text);
        // A skipped line is no wrong token, but it does not stop the deadline either.
        if (parsed.kind == ParsedLine::Kind::skip) return;
        if (parsed.kind != ParsedLine::Kind::command || parsed.command.verb != ControlVerb::token) {
            deny_missing_token();
            return;
        }
        timer_.cancel();
        if (secret_matches(parsed.command.secret, *service_.secret_)) {
            // The loop in take_lines() reads the phase anew, so commands that arrived in the same
            // packet as the token are handled right after it.
            phase_ = Phase::open;
            write_line("ok");
            return;
        }
        // Closing from here on, so no second token is read during the pause. The queue may be
        // empty meanwhile; the socket stays open until the timer's handler has written its line.
        phase_ = Phase::closing;
        service_.console_.print("Controller from %s denied: wrong token\n", address_.c_str());
        if (service_.on_notice) service_.on_notice("Controller from " + address_ + " denied: wrong token");
        timer_.expires_after(kDeniedPause);
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            if (!error) self->write_line("error denied");
        });
    }

    void deny_missing_token() {
        timer_.cancel();
        phase_ = Phase::closing;
        service_.console_.print("Controller from %s denied: token required\n", address_.c_str());
        if (service_.on_notice) service_.on_notice("Controller from " + address_ + " denied: token required");
        write_line("error denied: token required");
    }

    // The holder is let go once it has been idle this long while nothing
    // of it ran; checked when that could first be so, and again from there.
    void watch_idleness(std::chrono::steady_clock::duration wait) {
        // An idle time of zero turns the limit off: the timer is never armed.
        if (service_.settings_.idle.count() == 0) return;
        idle_timer_.expires_after(wait);
        idle_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            if (error || self->gone_ || !self->holding_) return;
            const auto idle = self->service_.settings_.idle;
            const std::optional<std::chrono::steady_clock::time_point> settled =
                self->service_.queue_.settled_since(self->lease_);
            if (!settled) {
                self->watch_idleness(idle);  // busy: it cannot be idle before that long from now
                return;
            }
            // Idleness counts from the later of the last work and the last line heard. With a
            // limit of 60 s, work settled at 100 s and a line at 130 s, it is due at 190 s; a
            // check at 160 s arms the timer for the remaining 30 s.
            const auto due = std::max(*settled, self->last_heard_) + idle;
            const auto now = std::chrono::steady_clock::now();
            if (now < due) {
                self->watch_idleness(due - now);
                return;
            }
            self->let_go_idle();
        });
    }

    void let_go_idle() {
        service_.queue_.end(lease_);
        holding_ = false;
        service_.console_.print("Controller from %s let go: idle\n", address_.c_str());
        // Queued before finish_and_close(), which would close at once if nothing were waiting, and
        // the line would be lost.
        write_line("error interrupted: idle");
        finish_and_close();
    }

    // No more reading; closed once what waits has been written.
    void finish_and_close() {
        phase_ = Phase::closing;
        // The arm is free from here on, even while the last lines are being written, so another
        // controller need not wait for a slow reader. Answers posted later for this lease find no
        // holder and are dropped.
        service_.forget_holder(this);
        if (!writing_ && unsent_.empty()) close();
    }

    void write_next() {
        if (writing_ || unsent_.empty() || gone_) return;
        writing_ = true;
        // One write at a time, as overlapping ones could mix their bytes. The buffer points into
        // the front element, which therefore stays in the deque until completion; appending to a
        // deque does not move its elements.
        asio::async_write(socket_,
                          asio::buffer(unsent_.front().text),
                          [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                              self->writing_ = false;
                              if (self->gone_) return;
                              if (error) {
                                  self->leave();
                                  return;
                              }
                              self->unsent_bytes_ -= self->unsent_.front().text.size();
                              const bool state_line = self->unsent_.front().state_line;
                              self->unsent_.pop_front();
                              if (self->unsent_.empty() && self->phase_ == Phase::closing) {
                                  self->close();
                                  return;
                              }
                              self->write_next();
                              if (state_line) {
                                  self->state_waiting_ = false;
                                  self->stream();
                              }
                              // The unsent bytes have just dropped, which may end a pause in
                              // reading.
                              self->resume();
                          });
    }

    // The connection hung up (or failed): a holder's motion stops where it
    // is and what it queued is dropped.
    void leave() {
        // A read and a write can both fail on the same broken connection; the second must not end
        // the lease or report the departure again.
        if (gone_) return;
        if (holding_) {
            service_.queue_.end(lease_);
            holding_ = false;
            service_.console_.print("Controller from %s left\n", address_.c_str());
        } else if (phase_ != Phase::closing) {
            service_.console_.print_limited(LineKind::left, "Controller from %s left\n", address_.c_str());
        }
        close();
    }

    void close() {
        // Comes first, so that the handlers aborted below find it set. Errors are ignored because
        // the peer may have broken the connection already.
        gone_ = true;
        boost::system::error_code ignored;
        timer_.cancel();
        idle_timer_.cancel();
        pace_timer_.cancel();
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        // Must stay last: it can drop the last reference to this connection, so neither this
        // method nor its callers may touch a member afterwards, unless a handler still holds one.
        service_.forget(this);
    }

    const std::string address_;
    tcp::socket socket_;
    ControlService& service_;
    asio::steady_timer timer_;       // the token's deadline, the denied pause
    asio::steady_timer idle_timer_;  // while holding the arm
    asio::steady_timer pace_timer_;  // while watching
    // Holds the unfinished line between reads, and whole lines while paused.
    LineSplitter splitter_;
    std::array<char, 16 * 1024> buffer_{};
    std::deque<Unsent> unsent_;
    std::size_t unsent_bytes_ = 0;
    Phase phase_ = Phase::open;
    bool holding_ = false;
    uint64_t lease_ = 0;
    bool reading_ = false;
    bool writing_ = false;
    bool gone_ = false;
    bool refused_before_ = false;
    std::chrono::steady_clock::time_point last_heard_ = std::chrono::steady_clock::now();
    bool watching_ = false;
    bool streamed_any_ = false;
    uint64_t streamed_version_ = 0;
    bool state_waiting_ = false;  // a state line is among the unsent
    bool pace_armed_ = false;
    StatePace pace_;
};

ControlService::ControlService(asio::io_context& io, ControlQueue& queue, ArmBoard& board, Console& console,
                               std::optional<std::string> secret, ControlSettings settings)
    : io_(io),
      queue_(queue),
      console_(console),
      board_(board),
      secret_(std::move(secret)),
      settings_(settings),
      posted_pending_(std::make_shared<std::atomic<bool>>(false)) {
    // Many posts between two turns of the network thread make one pass over
    // the watchers, which each send the newest.
    board_.set_outlet([this, pending = posted_pending_] {
        // Only the post that turns the flag from false to true schedules a pass; the others rely
        // on that one.
        if (!pending->exchange(true)) asio::post(io_, [this] { states_posted(); });
    });
}

ControlService::~ControlService() {
    // The outlet captures this, so it has to be gone before the service is.
    board_.set_outlet(nullptr);
    for (const auto& listener : listeners_) listener->close();
}

void ControlService::states_posted() {
    // Cleared before the board is read: a state posted during the pass then schedules another one.
    // Cleared afterwards, that state could go unsent until the next post.
    posted_pending_->store(false);
    // A copy: a write that fails at once may close a connection.
    const std::vector<std::shared_ptr<ControlConnection>> connections = connections_;
    for (const auto& connection : connections) connection->stream();
}

bool ControlService::listen(const std::string& bind_address, unsigned short port) {
    std::vector<tcp::endpoint> wanted;
    boost::system::error_code error;
    // With no address given only the loopback addresses are opened, so controllers on other
    // machines cannot connect.
    if (bind_address.empty()) {
        wanted = {tcp::endpoint(asio::ip::address_v4::loopback(), port),
                  tcp::endpoint(asio::ip::address_v6::loopback(), port)};
    } else {
        const asio::ip::address address = asio::ip::make_address(bind_address, error);
        if (error) {
            console_.print("Cannot listen for controllers on %s: %s\n", bind_address.c_str(), error.message().c_str());
            return false;
        }
        wanted = {tcp::endpoint(address, port)};
    }

    std::string where;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        tcp::acceptor acceptor(io_);
        tcp::endpoint endpoint = wanted[i];
        // With port 0 (tests), both loopback addresses take the first one's port.
        if (i > 0 && endpoint.port() == 0 && !listeners_.empty())
            endpoint.port(listeners_.front()->acceptor().local_endpoint().port());
        if (const std::optional<ListenFailure> failed = open_listener(acceptor, endpoint)) {
            // ::1 is a bonus: a machine without IPv6 has 127.0.0.1 alone.
            if (bind_address.empty() && i > 0) continue;
            console_.print("Cannot listen for controllers on %s: %s\n",
                           endpoint_text(endpoint).c_str(),
                           failed->error.message().c_str());
            for (const auto& listener : listeners_) listener->close();
            listeners_.clear();
            return false;
        }
        where += (where.empty() ? "" : " and ") + endpoint_text(acceptor.local_endpoint());
        listeners_.push_back(std::make_shared<AcceptLoop>(
            std::move(acceptor), console_, [this](tcp::socket socket) { take(std::move(socket)); }));
    }
    console_.print("Controllers may connect on %s\n", where.c_str());
    // Started only once every address has been tried, so no controller is accepted by a call that
    // then fails.
    for (const auto& listener : listeners_) listener->start();
    return true;
}

std::vector<unsigned short> ControlService::ports() const {
    std::vector<unsigned short> ports;
    // Read from the sockets, so that after listening on port 0 the number the system chose is
    // returned.
    for (const auto& listener : listeners_) ports.push_back(listener->acceptor().local_endpoint().port());
    return ports;
}

void ControlService::take(tcp::socket socket) {
    boost::system::error_code ignored;
    // Fails when the peer has already gone; the connection is set up all the same, and its first
    // read or write finds out.
    const tcp::endpoint peer = socket.remote_endpoint(ignored);
    const std::string address = ignored ? std::string("an unknown peer") : endpoint_text(peer);
    // Answers are short lines a program waits for: each goes at once rather
    // than waiting for the acknowledgement of the one before (Nagle's rule,
    // which with a delayed acknowledgement costs some 40 ms).
    socket.set_option(tcp::no_delay(true), ignored);
    auto connection = std::make_shared<ControlConnection>(std::move(socket), *this, address);
    // Compared before the new one is listed: with a limit of 4, the fifth is refused while four
    // are in the list.
    if (connections_.size() >= settings_.most_connections) {
        console_.print_limited(
            LineKind::refused, "Controller from %s refused: too many controllers\n", address.c_str());
        if (on_notice) on_notice("Controller from " + address + " refused: too many controllers");
        connection->refuse_full(settings_.most_connections);
        return;
    }
    // Listed before start(), so that a later close() finds it here to remove.
    connections_.push_back(connection);
    console_.print("Controller connected from %s\n", address.c_str());
    connection->start();
}

bool ControlService::take_arm(const std::shared_ptr<ControlConnection>& connection) {
    // A holder that has gone or no longer holds the arm does not block the next one.
    if (holder_ && !holder_->gone() && holder_->holds_arm()) return false;
    holder_ = connection;
    connection->hold(queue_.begin(connection->address()));
    return true;
}

void ControlService::forget_holder(const ControlConnection* connection) {
    // Compared by identity, because every closing connection comes through here and must not end
    // somebody else's hold.
    if (holder_.get() == connection) holder_.reset();
}

void ControlService::forget(const ControlConnection* connection) {
    forget_holder(connection);
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (it->get() == connection) {
            connections_.erase(it);
            return;
        }
    }
}

void ControlService::answer(uint64_t lease, std::string text) {
    asio::post(io_, [this, lease, text = std::move(text)]() mutable {
        // The lease is checked when the posted handler runs, not when answer() is called, as the
        // arm may have changed hands in between.
        if (holder_ && !holder_->gone() && holder_->lease() == lease) holder_->write_line(std::move(text));
    });
}

void ControlService::room() {
    asio::post(io_, [this] {
        // Needs no lease: resume() checks for itself whether there is room, so a call too many
        // does nothing.
        if (holder_ && !holder_->gone()) holder_->resume();
    });
}

void ControlService::watch(uint64_t lease, bool on) {
    // Posted like the answers, so the executor's order of ok and watch, or unwatch and ok, holds
    // as long as posts run in the order they were made.
    asio::post(io_, [this, lease, on] {
        if (holder_ && !holder_->gone() && holder_->lease() == lease) holder_->set_watching(on);
    });
}

void ControlService::release(uint64_t lease) {
    asio::post(io_, [this, lease] {
        // The executor sends its last answers before it calls this, so they are queued by the time
        // the connection starts closing.
        if (holder_ && !holder_->gone() && holder_->lease() == lease) holder_->released();
    });
}

std::optional<bool> is_loopback_address(const std::string& address) {
    boost::system::error_code error;
    const asio::ip::address parsed = asio::ip::make_address(address, error);
    if (error) return std::nullopt;
    return parsed.is_loopback();
}
