/*
 * Opens listening sockets, accepts connections on them and words endpoints for the console. An
 * AcceptLoop has one operation pending at a time: an accept or, after a failure, a wait whose end
 * starts the next accept. AcceptBackOff counts the failures in a row; the count sets the wait and
 * marks the start of an episode, and a success resets it. The loop must be owned by a shared_ptr
 * before its first accept, since each handler holds one.
 */
#include "net/listener.h"

#include <algorithm>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/socket_base.hpp>
#include <chrono>
#include <utility>

namespace asio = boost::asio;
using asio::ip::tcp;

std::string endpoint_text(const tcp::endpoint& endpoint) {
    asio::ip::address address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    const std::string port = std::to_string(endpoint.port());
    return address.is_v6() ? "[" + address.to_string() + "]:" + port : address.to_string() + ":" + port;
}

std::string peer_text(const tcp::socket& socket) {
    boost::system::error_code error;
    const tcp::endpoint peer = socket.remote_endpoint(error);
    return error ? std::string("an unknown peer") : endpoint_text(peer);
}

const char* listen_step_name(ListenStep step) {
    switch (step) {
    case ListenStep::socket:
        return "socket";
    case ListenStep::bind:
        return "bind";
    case ListenStep::listen:
        return "listen";
    }
    return "listen";
}

std::optional<ListenFailure> open_listener(tcp::acceptor& acceptor, const tcp::endpoint& where) {
    boost::system::error_code error;
    acceptor.open(where.protocol(), error);
    if (error) return ListenFailure{ListenStep::socket, error};
    // Options are a preference: a system without dual-stack sockets still
    // listens on what it has.
    boost::system::error_code ignored;
    // Has to come before bind, after which the option can no longer be changed. For :: it is set
    // to false, for ::1 to true.
    if (where.address().is_v6()) acceptor.set_option(asio::ip::v6_only(!where.address().is_unspecified()), ignored);
    acceptor.set_option(tcp::acceptor::reuse_address(true), ignored);
    acceptor.bind(where, error);
    ListenStep step = ListenStep::bind;
    if (!error) {
        step = ListenStep::listen;
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    if (!error) return std::nullopt;
    // Closing reports into ignored, so that error keeps the cause of the failed step.
    acceptor.close(ignored);
    return ListenFailure{step, error};
}

uint32_t AcceptBackOff::failed() {
    ++failures_;
    // The cap keeps the shift from overflowing in a long episode: from the fifth failure on it
    // gives 100 << 4 = 1600, which is then cut to 1000.
    const uint64_t doublings = std::min<uint64_t>(failures_ - 1, 4);
    return std::min<uint32_t>(100u << doublings, 1000u);
}

uint64_t AcceptBackOff::succeeded() {
    const uint64_t failures = failures_;
    failures_ = 0;
    return failures;
}

AcceptLoop::AcceptLoop(tcp::acceptor acceptor, Console& console, OnConnection on_connection)
    : acceptor_(std::move(acceptor)),
      retry_(acceptor_.get_executor()),
      console_(console),
      on_connection_(std::move(on_connection)) {}

std::shared_ptr<AcceptLoop> AcceptLoop::start(tcp::acceptor acceptor, Console& console, OnConnection on_connection) {
    auto loop = std::make_shared<AcceptLoop>(std::move(acceptor), console, std::move(on_connection));
    loop->accept_next();
    return loop;
}

void AcceptLoop::close() {
    boost::system::error_code ignored;
    retry_.cancel();
    acceptor_.close(ignored);
}

// Each pending accept or wait holds the loop: it lives as long as it listens.
void AcceptLoop::accept_next() {
    acceptor_.async_accept([self = shared_from_this()](const boost::system::error_code& error, tcp::socket socket) {
        // An accept may have succeeded just before close(), with its handler already queued. It
        // then carries no error, and only the is_open test stops the loop.
        if (error == asio::error::operation_aborted || !self->acceptor_.is_open()) return;
        if (error) {
            ++self->failed_attempts_;
            const uint32_t wait = self->back_off_.failed();
            // One line per episode, and at most one every ten seconds: under
            // a held flood each freed descriptor ends an episode and the next
            // connection begins another.
            const auto now = std::chrono::steady_clock::now();
            // Only the first failure of an episode can print, so one that begins within ten
            // seconds of the last line stays silent to its end.
            if (self->back_off_.episode_began() &&
                (!self->failure_told_at_ || now - *self->failure_told_at_ >= std::chrono::seconds(10))) {
                self->console_.print("accept failed with error: %d (%s); trying again every second at most\n",
                                     error.value(),
                                     error.message().c_str());
                self->failure_told_at_ = now;
                self->recovery_due_ = true;
            }
            self->retry_.expires_after(std::chrono::milliseconds(wait));
            self->retry_.async_wait([self](const boost::system::error_code& waited) {
                // Cancelling does not reach a wait that has already run out, hence the second
                // test.
                if (!waited && self->acceptor_.is_open()) self->accept_next();
            });
            return;
        }
        // The count is reset on every accept, but a recovery is told only if a failure line came
        // before it.
        if (const uint64_t failures = self->back_off_.succeeded(); failures > 0 && self->recovery_due_) {
            self->recovery_due_ = false;
            boost::system::error_code ignored;
            self->console_.print("Accepting connections again on %s after %llu failed attempts\n",
                                 endpoint_text(self->acceptor_.local_endpoint(ignored)).c_str(),
                                 static_cast<unsigned long long>(failures));
        }
        self->on_connection_(std::move(socket));
        self->accept_next();
    });
}
