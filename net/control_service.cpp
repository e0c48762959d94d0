/*
 * Opens the listening sockets, turns each accepted socket into a ControlSession in the room, and
 * brings calls from other threads over to the network thread. Each such call is a post to io_, and
 * the holder is looked up only when the post runs, so a lease that has ended by then makes it do
 * nothing. The board's outlet takes the same way and ends in a pass over the watchers. The room
 * reads on_notice through a reference, so it can be set after construction.
 */
#include "net/control_service.h"

#include <boost/asio/post.hpp>
#include <utility>

#include "net/control_session.h"

namespace asio = boost::asio;
using asio::ip::tcp;

ControlService::ControlService(asio::io_context& io, ControlQueue& queue, ArmBoard& board, Console& console,
                               std::optional<std::string> secret, ControlSettings settings)
    : io_(io),
      board_(board),
      console_(console),
      room_(queue, board, console, std::move(secret), settings, on_notice),
      posted_pending_(std::make_shared<std::atomic<bool>>(false)) {
    // Many posts between two turns of the network thread make one pass over
    // the watchers, which each send the newest.
    board_.set_outlet([this, pending = posted_pending_] {
        // exchange() gives the old value, so three calls before the network thread's turn post
        // once: the first sees false, the other two true.
        if (!pending->exchange(true))
            asio::post(io_, [this, pending] {
                // Cleared before the pass, not after: a report that arrives during the pass then
                // posts another one instead of being missed.
                pending->store(false);
                room_.stream_to_watchers();
            });
    });
}

ControlService::~ControlService() {
    // The outlet captures this, so it is taken off the board before the members go.
    board_.set_outlet(nullptr);
    close_listeners();
}

void ControlService::close_listeners() {
    for (const auto& listener : listeners_) listener->close();
    listeners_.clear();
}

bool ControlService::listen(const std::string& bind_address, unsigned short port) {
    std::vector<tcp::endpoint> wanted;
    boost::system::error_code error;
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
            close_listeners();
            return false;
        }
        where += (where.empty() ? "" : " and ") + endpoint_text(acceptor.local_endpoint());
        listeners_.push_back(std::make_shared<AcceptLoop>(
            std::move(acceptor), console_, [this](tcp::socket socket) { take(std::move(socket)); }));
    }
    console_.print("Controllers may connect on %s\n", where.c_str());
    // Accepting begins only once every endpoint has been tried, so no controller is taken by a
    // call that then returns false.
    for (const auto& listener : listeners_) listener->start();
    return true;
}

std::vector<unsigned short> ControlService::ports() const {
    std::vector<unsigned short> ports;
    for (const auto& listener : listeners_) ports.push_back(listener->acceptor().local_endpoint().port());
    return ports;
}

void ControlService::take(tcp::socket socket) {
    // Read before the socket is moved into the session.
    const std::string address = peer_text(socket);
    boost::system::error_code ignored;
    // Answers are short lines a program waits for: each goes at once rather
    // than waiting for the acknowledgement of the one before (Nagle's rule,
    // which with a delayed acknowledgement costs some 40 ms).
    socket.set_option(tcp::no_delay(true), ignored);
    room_.enter(std::make_shared<ControlSession>(std::move(socket), room_, address));
}

void ControlService::answer(uint64_t lease, std::string text) {
    // Without mutable the captured text would be const, and std::move would copy it.
    asio::post(io_, [this, lease, text = std::move(text)]() mutable {
        if (ControlParticipant* holder = room_.holder(lease)) holder->answer(std::move(text));
    });
}

void ControlService::room() {
    asio::post(io_, [this] {
        // No lease is needed: resume() tests for itself whether reading may go on, so a call that
        // comes late or twice changes nothing.
        if (ControlParticipant* holder = room_.holder()) holder->resume();
    });
}

void ControlService::watch(uint64_t lease, bool on) {
    asio::post(io_, [this, lease, on] {
        if (ControlParticipant* holder = room_.holder(lease)) holder->set_watching(on);
    });
}

void ControlService::release(uint64_t lease) {
    asio::post(io_, [this, lease] {
        if (ControlParticipant* holder = room_.holder(lease)) holder->released();
    });
}

std::optional<bool> is_loopback_address(const std::string& address) {
    boost::system::error_code error;
    const asio::ip::address parsed = asio::ip::make_address(address, error);
    if (error) return std::nullopt;
    return parsed.is_loopback();
}
