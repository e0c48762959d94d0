/*
 * Accepts controller connections and moves lines between their sockets and the control queue,
 * using asynchronous handlers. An accepted socket reaches take(), which makes it the holder or
 * turns it away; a holder goes from an optional token check to controlling, where its lines are
 * parsed and queued under a lease. Answers come back through answer(), which posts to the
 * io_context and matches the lease. Reading and line handling stop when the queue or the unsent
 * answers are too full, and resume() sets them going again. Pending handlers hold a shared pointer
 * to their connection, so it outlives its place in holder_.
 */
#include "server/control_service.h"

#include <array>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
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

// One controller's connection, on the network thread.
class ControlConnection : public std::enable_shared_from_this<ControlConnection> {
public:
    // The timer takes its executor from the member socket_, not from the moved-from parameter, so
    // socket_ must stay declared before timer_.
    ControlConnection(tcp::socket socket, ControlService& service, std::string address)
        : address_(std::move(address)), socket_(std::move(socket)), service_(service), timer_(socket_.get_executor()) {}

    const std::string& address() const { return address_; }
    bool gone() const { return gone_; }
    uint64_t lease() const { return lease_; }

    // Another controller holds the arm: say so and hang up.
    void refuse_busy(const std::string& holder) {
        // Set before the line is queued: the write handler closes the connection when it finds
        // this phase and nothing left to send. A refused connection is not in holder_, so that
        // pending write is what keeps it alive.
        phase_ = Phase::closing;
        write_line("error busy: controlled from " + holder);
    }

    // This one holds the arm now; with a secret, only once it has given it.
    void start() {
        if (service_.secret_) {
            phase_ = Phase::token;
            timer_.expires_after(kTokenDeadline);
            timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
                // Cancelling the timer may come too late for a handler already queued with
                // success, so the phase is checked as well as the error.
                if (!error && self->phase_ == Phase::token) self->deny_missing_token();
            });
        } else {
            take_arm();
        }
        read_more();
    }

    // Counts the line feed in unsent_bytes_ too, as the write handler subtracts the stored
    // string's full size. Lines for a closed connection are dropped.
    void write_line(std::string text) {
        if (gone_) return;
        text += '\n';
        unsent_bytes_ += text.size();
        unsent_.push_back(std::move(text));
        write_next();
    }

    // The mailbox or the answers had no room; there may be some now.
    void resume() {
        // Lines already received may still sit in the splitter from before the pause; they go
        // first, and only then is more asked from the socket.
        take_lines();
        read_more();
    }

private:
    enum class Phase { token, controlling, closing };

    void take_arm() {
        phase_ = Phase::controlling;
        // The lease marks this controller's commands and answers, which is how late answers to an
        // earlier one are told apart.
        lease_ = service_.queue_.begin(address_);
    }

    bool paused() const {
        // The limit is exceeded only above 262144 bytes; exactly that many still lets lines
        // through. Both callers test for the controlling phase first, so the token line is read
        // without regard to queue or answers.
        return phase_ != Phase::controlling || service_.queue_.full() || unsent_bytes_ > kMostUnsentAnswerBytes;
    }

    void read_more() {
        // Several paths ask for more input, but buffer_ can serve one read at a time; reading_
        // turns the extra requests into nothing.
        if (reading_ || gone_ || phase_ == Phase::closing) return;
        if (phase_ == Phase::controlling && paused()) return;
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

    // The state is tested again for each line, since a line may fill the queue, take the arm or
    // end the connection. Commands that arrive in the same packet as a good token are therefore
    // handled here straight after it.
    void take_lines() {
        while (!gone_ && phase_ != Phase::closing) {
            if (phase_ == Phase::controlling && paused()) return;
            std::optional<SplitLine> line = splitter_.next();
            if (!line) return;
            if (phase_ == Phase::token)
                check_token(*line);
            else
                pass_on(*line);
        }
    }

    void pass_on(const SplitLine& line) {
        ControlQueue& queue = service_.queue_;
        if (line.too_long) {
            // Queued rather than answered on the spot, so the error does not overtake the answers
            // of earlier commands.
            ParsedLine refused;
            refused.kind = ParsedLine::Kind::refused;
            refused.answer = too_long_answer();
            queue.add(lease_, std::move(refused));
            return;
        }
        ParsedLine parsed = parse_control_line(line.text);
        if (parsed.kind == ParsedLine::Kind::skip) return;
        // A stop does not line up behind the commands it is meant to cut off; it goes in as a
        // mark, which the executor looks at before taking the next command.
        if (parsed.kind == ParsedLine::Kind::command && parsed.command.verb == ControlVerb::stop)
            queue.stop(lease_);
        else
            queue.add(lease_, std::move(parsed));
    }

    void check_token(const SplitLine& line) {
        if (line.too_long) {
            deny_missing_token();
            return;
        }
        const ParsedLine parsed = parse_control_line(line.text);
        // Lines the parser skips are passed over before the token too, and leave the deadline
        // running.
        if (parsed.kind == ParsedLine::Kind::skip) return;
        if (parsed.kind != ParsedLine::Kind::command || parsed.command.verb != ControlVerb::token) {
            deny_missing_token();
            return;
        }
        // The deadline ends with the first token line, right or wrong; the same timer is then free
        // to serve the pause before a denial.
        timer_.cancel();
        if (secret_matches(parsed.command.secret, *service_.secret_)) {
            take_arm();
            write_line("ok");
            return;
        }
        // From here no further line is read or handled, so there is one guess per connection. The
        // socket stays open until the delayed answer has been written.
        phase_ = Phase::closing;
        service_.console_.print("Controller from %s denied: wrong token\n", address_.c_str());
        timer_.expires_after(kDeniedPause);
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            if (!error) self->write_line("error denied");
        });
    }

    // Reached from the deadline, from an overlong line and from a first line that is no token
    // command. The closing phase makes the write handler hang up after this answer.
    void deny_missing_token() {
        timer_.cancel();
        phase_ = Phase::closing;
        service_.console_.print("Controller from %s denied: token required\n", address_.c_str());
        write_line("error denied: token required");
    }

    void write_next() {
        // One write at a time: overlapping async_write calls on one socket could mix their bytes.
        // Lines added meanwhile wait in unsent_.
        if (writing_ || unsent_.empty() || gone_) return;
        writing_ = true;
        asio::async_write(socket_,
                          asio::buffer(unsent_.front()),
                          [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                              self->writing_ = false;
                              if (self->gone_) return;
                              if (error) {
                                  self->leave();
                                  return;
                              }
                              // The size is taken off before the string is popped, as it is read
                              // from that string.
                              self->unsent_bytes_ -= self->unsent_.front().size();
                              self->unsent_.pop_front();
                              if (self->unsent_.empty() && self->phase_ == Phase::closing) {
                                  self->close();
                                  return;
                              }
                              self->write_next();
                              // The answers now take less room, which may end a pause in reading;
                              // nothing else would restart it in that case.
                              self->resume();
                          });
    }

    // The controller hung up (or its connection failed): its motion stops
    // where it is and what it queued is dropped.
    void leave() {
        if (gone_) return;
        // Only a controlling connection has been given a lease, so one that goes during the token
        // check has nothing to end in the queue.
        if (phase_ == Phase::controlling) {
            service_.queue_.end(lease_);
            service_.console_.print("Controller from %s left\n", address_.c_str());
        }
        close();
    }

    void close() {
        // Set first, because cancelling the timer and closing the socket make the pending handlers
        // run with an error; the read and write handlers see this flag and return without leaving
        // a second time.
        gone_ = true;
        boost::system::error_code ignored;
        timer_.cancel();
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        // A refused connection closes through here as well and must not clear the real holder. The
        // object survives the reset because the handler that led here holds its own pointer.
        if (service_.holder_.get() == this) service_.holder_.reset();
    }

    const std::string address_;
    tcp::socket socket_;
    ControlService& service_;
    asio::steady_timer timer_;
    LineSplitter splitter_;
    std::array<char, 16 * 1024> buffer_{};
    std::deque<std::string> unsent_;
    std::size_t unsent_bytes_ = 0;
    Phase phase_ = Phase::controlling;
    uint64_t lease_ = 0;
    bool reading_ = false;
    bool writing_ = false;
    bool gone_ = false;
};

ControlService::ControlService(asio::io_context& io, ControlQueue& queue, Console& console,
                               std::optional<std::string> secret)
    : io_(io), queue_(queue), console_(console), secret_(std::move(secret)) {}

ControlService::~ControlService() {
    for (const auto& listener : listeners_) listener->close();
}

// Works in two passes: all sockets are opened first and accepting starts only afterwards, so a
// failure on the way leaves no listener running.
bool ControlService::listen(const std::string& bind_address, unsigned short port) {
    std::vector<tcp::endpoint> wanted;
    boost::system::error_code error;
    if (bind_address.empty()) {
        wanted = {tcp::endpoint(asio::ip::address_v4::loopback(), port),
                  tcp::endpoint(asio::ip::address_v6::loopback(), port)};
    } else {
        // Takes a numeric address only; a host name is not looked up and ends in the error below.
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
            // Listeners opened earlier in the loop are given up too, so a false result leaves
            // listeners_ empty.
            for (const auto& listener : listeners_) listener->close();
            listeners_.clear();
            return false;
        }
        where += (where.empty() ? "" : " and ") + endpoint_text(acceptor.local_endpoint());
        // The acceptor is moved away here, so its actual address had to be read for the message
        // beforehand.
        listeners_.push_back(std::make_shared<AcceptLoop>(
            std::move(acceptor), console_, [this](tcp::socket socket) { take(std::move(socket)); }));
    }
    console_.print("Controllers may connect on %s\n", where.c_str());
    for (const auto& listener : listeners_) listener->start();
    return true;
}

std::vector<unsigned short> ControlService::ports() const {
    std::vector<unsigned short> ports;
    for (const auto& listener : listeners_) ports.push_back(listener->acceptor().local_endpoint().port());
    return ports;
}

void ControlService::take(tcp::socket socket) {
    boost::system::error_code ignored;
    const tcp::endpoint peer = socket.remote_endpoint(ignored);
    const std::string address = ignored ? std::string("an unknown peer") : endpoint_text(peer);
    auto connection = std::make_shared<ControlConnection>(std::move(socket), *this, address);
    if (holder_ && !holder_->gone()) {
        console_.print_limited(LineKind::refused,
                               "Controller from %s refused: controlled from %s\n",
                               address.c_str(),
                               holder_->address().c_str());
        connection->refuse_busy(holder_->address());
    } else {
        // Stored before start(), so that holder_ already names this connection when its handlers
        // run; one that is gone but still stored is replaced here.
        holder_ = connection;
        console_.print("Controller connected from %s\n", address.c_str());
        connection->start();
    }
}

// holder_ belongs to the network thread, so the work is posted there. The lease is compared on
// arrival: an answer for lease 3 is dropped if lease 4 holds the arm by then.
void ControlService::answer(uint64_t lease, std::string text) {
    asio::post(io_, [this, lease, text = std::move(text)]() mutable {
        if (holder_ && !holder_->gone() && holder_->lease() == lease) holder_->write_line(std::move(text));
    });
}

void ControlService::room() {
    // Posted for the same reason as an answer. A needless call does no harm, since resume() checks
    // again whether there is room.
    asio::post(io_, [this] {
        if (holder_ && !holder_->gone()) holder_->resume();
    });
}

// Nothing and false differ: "localhost" gives nothing, because names are not resolved, while a
// valid address outside the loopback range gives false.
std::optional<bool> is_loopback_address(const std::string& address) {
    boost::system::error_code error;
    const asio::ip::address parsed = asio::ip::make_address(address, error);
    if (error) return std::nullopt;
    return parsed.is_loopback();
}
