/*
 * Runs one controller connection as a chain of asynchronous reads, writes and timers. Bytes read
 * go through the splitter to take_lines(), which gives each line to check_token() or pass_on() by
 * phase; pass_on() answers at once or puts the line in the mailbox under the session's lease.
 * Everything sent goes through write_line() and one queue, and written() both starts the next
 * write and resumes reading. Closing has two steps: the closing phase stops reading while queued
 * lines go out, then close() sets gone_, which late read and write handlers test. Each handler
 * holds a shared pointer, so the session outlives its operations.
 */
#include "net/control_session.h"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "control/control_token.h"

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// How long a controller has for its token line, and how long a wrong one
// waits for its answer (so that guessing is slow).
constexpr auto kTokenDeadline = std::chrono::seconds(10);
constexpr auto kDeniedPause = std::chrono::seconds(1);

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The timers take their executor from socket_, so socket_ must be declared before them in the
// class: members are initialised in declaration order.
ControlSession::ControlSession(tcp::socket socket, ControlRoom& room, std::string address)
    : address_(std::move(address)),
      socket_(std::move(socket)),
      room_(room),
      timer_(socket_.get_executor()),
      idle_timer_(socket_.get_executor()),
      pace_timer_(socket_.get_executor()) {}

void ControlSession::refuse_full(std::size_t most) {
    phase_ = Phase::closing;
    // Reading was never started, so the pending write alone keeps the session alive; written()
    // closes it once the line is out.
    write_line("error busy: too many controllers (at most " + std::to_string(most) + " at once)");
}

void ControlSession::start() {
    if (room_.secret()) {
        phase_ = Phase::token;
        timer_.expires_after(kTokenDeadline);
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            // The wait may already have ended when cancel() is called, and its handler then gets
            // no error; the phase tells that the token came first.
            if (!error && self->phase_ == Phase::token) self->deny_missing_token();
        });
    }
    read_more();
}

void ControlSession::write_line(std::string text, bool state_line) {
    if (gone_) return;
    text += '\n';
    unsent_bytes_ += text.size();
    unsent_.push_back({std::move(text), state_line});
    write_next();
}

void ControlSession::resume() {
    take_lines();
    read_more();
}

void ControlSession::hold(uint64_t lease) {
    holding_ = true;
    lease_ = lease;
    watch_idleness(room_.settings().idle);
}

void ControlSession::set_watching(bool on) {
    watching_ = on;
    if (!on) {
        pace_timer_.cancel();
        return;
    }
    streamed_any_ = false;  // the arm as it is now comes first
    stream();
}

void ControlSession::stream() {
    if (!watching_ || gone_ || phase_ == Phase::closing || state_waiting_) return;
    const ArmBoard::Reading reading = room_.board().read();
    if (streamed_any_ && reading.version == streamed_version_) return;
    const double wait = pace_.wait_ms(now_ms());
    if (wait > 0) {
        if (pace_armed_) return;
        pace_armed_ = true;
        // wait is in milliseconds: 12.5 becomes 12501 microseconds, the extra one making up for
        // the cut fraction so that the timer does not fire early.
        pace_timer_.expires_after(std::chrono::microseconds(static_cast<long long>(wait * 1000) + 1));
        pace_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            self->pace_armed_ = false;
            // stream() reads the board again, so what goes out is the newest report and not the
            // one that had to wait.
            if (!error) self->stream();
        });
        return;
    }
    streamed_any_ = true;
    streamed_version_ = reading.version;
    pace_.sent(now_ms());
    state_waiting_ = true;
    write_line("state " + report_words(reading.report), true);
}

void ControlSession::released() {
    if (!holding_) return;
    holding_ = false;
    room_.console().print("Controller from %s released by hand\n", address_.c_str());
    finish_and_close();
}

bool ControlSession::paused() const {
    // A full mailbox stops only the holder, as other sessions add nothing to it. The byte limit
    // itself is still allowed: 262144 unsent bytes let reading go on, 262145 do not.
    return phase_ != Phase::open || (holding_ && room_.queue().full()) || unsent_bytes_ > kMostUnsentAnswerBytes;
}

void ControlSession::read_more() {
    // One read at a time, since each fills the same buffer_.
    if (reading_ || gone_ || phase_ == Phase::closing) return;
    // paused() is true in the token phase too, so it is asked only when open; otherwise the token
    // line would never be read.
    if (phase_ == Phase::open && paused()) return;
    reading_ = true;
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = shared_from_this()](const boost::system::error_code& error, std::size_t count) {
                                self->reading_ = false;
                                if (self->gone_) return;
                                if (error) {
                                    self->leave();
                                    return;
                                }
                                self->splitter_.feed(std::string_view(self->buffer_.data(), count));
                                self->take_lines();
                                self->read_more();
                            });
}

void ControlSession::take_lines() {
    while (!gone_ && phase_ != Phase::closing) {
        if (phase_ == Phase::open && paused()) return;
        std::optional<SplitLine> line = splitter_.next();
        if (!line) return;
        // Set when a whole line is taken, so a half-sent line does not put off the idle limit.
        last_heard_ = std::chrono::steady_clock::now();
        if (phase_ == Phase::token)
            check_token(*line);
        else
            pass_on(*line);
    }
}

void ControlSession::pass_on(const SplitLine& line) {
    ParsedLine parsed;
    if (line.too_long) {
        parsed.kind = ParsedLine::Kind::refused;
        parsed.answer = too_long_answer();
    } else {
        parsed = parse_control_line(line.text);
    }
    if (parsed.kind == ParsedLine::Kind::skip) return;
    const bool command = parsed.kind == ParsedLine::Kind::command;
    // Handled ahead of the arm check and the mailbox, so a holder's `now` may be answered before
    // commands it sent earlier.
    if (command && parsed.command.verb == ControlVerb::now) {
        write_line("now " + report_words(room_.board().read().report));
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
        // With the arm held elsewhere this falls through to take_arm(), which fails, and stop is
        // answered as busy.
        if (parsed.command.verb == ControlVerb::stop && room_.arm_free()) {
            write_line("ok");  // nothing of its own to stop
            return;
        }
        // take_arm() calls hold() on this session, which sets lease_ for the queue calls below.
        if (!room_.take_arm(shared_from_this())) {
            refuse_busy();
            return;
        }
    }
    // A holder's refused lines go to the mailbox too, so that their error answers keep their place
    // among the others.
    if (command && parsed.command.verb == ControlVerb::stop)
        room_.queue().stop(lease_);
    else
        room_.queue().add(lease_, std::move(parsed));
}

// What a connection that does not hold the arm may ask, answered now.
void ControlSession::answer_at_once(ControlVerb verb) {
    switch (verb) {
    case ControlVerb::state:
        write_line("ok " + report_words(room_.board().read().report));
        return;
    case ControlVerb::help:
        write_line(help_answer());
        return;
    case ControlVerb::watch:
        // The ok is queued first, so it comes before the first state line; unwatch goes the other
        // way round, so that no state line follows its ok.
        write_line("ok");
        set_watching(true);
        return;
    case ControlVerb::unwatch:
        set_watching(false);
        write_line("ok");
        return;
    default:
        write_line("ok");  // token: changes nothing once in
    }
}

void ControlSession::refuse_busy() {
    const std::string holder = room_.holder_address();
    write_line("error busy: controlled from " + holder);
    if (refused_before_) return;
    refused_before_ = true;  // one line per connection, however often it asks
    char line[256];
    std::snprintf(
        line, sizeof line, "Controller from %s refused: controlled from %s", address_.c_str(), holder.c_str());
    room_.console().print_limited(LineKind::refused, "%s\n", line);
    room_.notice(line);
}

void ControlSession::check_token(const SplitLine& line) {
    if (line.too_long) {
        deny_missing_token();
        return;
    }
    const ParsedLine parsed = parse_control_line(line.text);
    // A skipped line leaves the deadline running, so it buys no extra time.
    if (parsed.kind == ParsedLine::Kind::skip) return;
    if (parsed.kind != ParsedLine::Kind::command || parsed.command.verb != ControlVerb::token) {
        deny_missing_token();
        return;
    }
    timer_.cancel();
    if (secret_matches(parsed.command.secret, *room_.secret())) {
        phase_ = Phase::open;
        write_line("ok");
        return;
    }
    // Closing ends take_lines() at once, so one connection gets one try at the token.
    phase_ = Phase::closing;
    room_.console().print("Controller from %s denied: wrong token\n", address_.c_str());
    room_.notice("Controller from " + address_ + " denied: wrong token");
    timer_.expires_after(kDeniedPause);
    timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        if (!error) self->write_line("error denied");
    });
}

void ControlSession::deny_missing_token() {
    timer_.cancel();
    phase_ = Phase::closing;
    room_.console().print("Controller from %s denied: token required\n", address_.c_str());
    room_.notice("Controller from " + address_ + " denied: token required");
    write_line("error denied: token required");
}

// The holder is let go once it has been idle this long while nothing of it
// ran; checked when that could first be so, and again from there.
void ControlSession::watch_idleness(std::chrono::steady_clock::duration wait) {
    if (room_.settings().idle.count() == 0) return;
    idle_timer_.expires_after(wait);
    idle_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        if (error || self->gone_ || !self->holding_) return;
        const auto idle = self->room_.settings().idle;
        const std::optional<std::chrono::steady_clock::time_point> settled =
            self->room_.queue().settled_since(self->lease_);
        if (!settled) {
            self->watch_idleness(idle);  // busy: it cannot be idle before that long from now
            return;
        }
        // With a limit of 300 s, a holder last heard at 250 s whose work settled at 100 s is due
        // at 550 s; a check at 300 s waits 250 s more.
        const auto due = std::max(*settled, self->last_heard_) + idle;
        const auto now = std::chrono::steady_clock::now();
        if (now < due) {
            self->watch_idleness(due - now);
            return;
        }
        self->let_go_idle();
    });
}

void ControlSession::let_go_idle() {
    room_.queue().end(lease_);
    holding_ = false;
    room_.console().print("Controller from %s let go: idle\n", address_.c_str());
    write_line("error interrupted: idle");
    finish_and_close();
}

// No more reading; closed once what waits has been written.
void ControlSession::finish_and_close() {
    phase_ = Phase::closing;
    // The arm is free from here on, even while the last answers are still being written.
    room_.let_go(this);
    if (!writing_ && unsent_.empty()) close();
}

void ControlSession::write_next() {
    // Only one write runs at a time, and the front line stays queued until written(), because the
    // buffer points into its text.
    if (writing_ || unsent_.empty() || gone_) return;
    writing_ = true;
    asio::async_write(
        socket_,
        asio::buffer(unsent_.front().text),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t) { self->written(error); });
}

// The front answer has been written (or the connection failed): the next
// one goes, a state line waiting lets the newest follow, and reading may
// resume now that fewer answers wait.
void ControlSession::written(const boost::system::error_code& error) {
    writing_ = false;
    if (gone_) return;
    if (error) {
        leave();
        return;
    }
    unsent_bytes_ -= unsent_.front().text.size();
    const bool state_line = unsent_.front().state_line;
    unsent_.pop_front();
    if (unsent_.empty() && phase_ == Phase::closing) {
        close();
        return;
    }
    // Answers already queued go first; a new state line joins behind them.
    write_next();
    if (state_line) {
        state_waiting_ = false;
        stream();
    }
    resume();
}

// The connection hung up (or failed): a holder's motion stops where it is
// and what it queued is dropped.
void ControlSession::leave() {
    if (gone_) return;
    if (holding_) {
        room_.queue().end(lease_);
        holding_ = false;
        room_.console().print("Controller from %s left\n", address_.c_str());
    } else if (phase_ != Phase::closing) {
        // A session already closing prints nothing here, since its reason went to the console when
        // that phase began.
        room_.console().print_limited(LineKind::left, "Controller from %s left\n", address_.c_str());
    }
    close();
}

void ControlSession::close() {
    gone_ = true;
    boost::system::error_code ignored;
    timer_.cancel();
    idle_timer_.cancel();
    pace_timer_.cancel();
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    // This has to stay last: the room may drop the last reference to the session here, so no
    // member may be touched afterwards.
    room_.leave(this);
}
