/*
 * Accepts viewers on a TCP port and drives the hub that serves them, on one network thread running
 * io_. Accepted sockets, adopted sockets, wake-ups and the timer all end in pass(), which
 * publishes due states, services the hub and sets the timer for the next deadline. listen() only
 * queues the first accept; it completes once start() runs io_. Other threads get in by posting to
 * io_, so the hub needs no lock here.
 */
#include "server/viewer_service.h"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/socket_base.hpp>
#include <chrono>
#include <memory>

#include "platform/tcp_link.h"
#include "server/sender.h"
#include "web/web_service.h"

namespace asio = boost::asio;
using asio::ip::tcp;

// work_ keeps io_.run() from returning while no handler is pending.
ViewerService::ViewerService(const HubSettings& settings, Console& console, TickClock clock, SendQueue& queue)
    : work_(io_.get_executor()),
      console_(console),
      clock_(std::move(clock)),
      queue_(queue),
      hub_(settings, console),
      viewer_links_{hub_, [this] { return clock_(); }, [this] { pass(); }},
      acceptor_(io_),
      timer_(io_),
      accept_retry_(io_) {}

ViewerService::~ViewerService() { stop(); }

bool ViewerService::listen(const std::string& bind_address, const std::string& port) {
    boost::system::error_code error;
    tcp::endpoint where;
    if (bind_address.empty()) {
        where = tcp::endpoint(asio::ip::address_v6::any(), static_cast<unsigned short>(std::stoi(port)));
    } else {
        tcp::resolver resolver(io_);
        // With passive and numeric_service the result suits bind(), and port must be a number, not
        // a service name.
        const auto found =
            resolver.resolve(bind_address, port, tcp::resolver::passive | tcp::resolver::numeric_service, error);
        if (error || found.empty()) {
            console_.print("Cannot listen on %s: %s\n", bind_address.c_str(), error.message().c_str());
            failure_ = error.message();
            return false;
        }
        where = found.begin()->endpoint();
    }

    acceptor_.open(where.protocol(), error);
    // The fallback is for an empty bind_address only; an address that was asked for by name or
    // number is not swapped for another.
    if (error && bind_address.empty()) {  // no IPv6 on this machine: IPv4 alone
        where = tcp::endpoint(tcp::v4(), where.port());
        acceptor_.open(where.protocol(), error);
    }
    if (error) {
        console_.print("socket failed with error: %d\n", error.value());
        failure_ = network_failure_reason(error.value());
        return false;
    }
    // Both families on one socket when listening everywhere.
    if (where.address().is_v6() && where.address().is_unspecified())
        acceptor_.set_option(asio::ip::v6_only(false), error);
    // Has to be set before bind(): on POSIX systems it lets a restarted server take its port while
    // old connections linger in TIME_WAIT.
    acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
    acceptor_.bind(where, error);
    if (error) {
        console_.print("bind failed with error: %d\n", error.value());
        failure_ = network_failure_reason(error.value());
        // close() overwrites error, so the code is printed and turned into failure_ first.
        acceptor_.close(error);
        return false;
    }
    acceptor_.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        console_.print("listen failed with error: %d\n", error.value());
        failure_ = network_failure_reason(error.value());
        acceptor_.close(error);
        return false;
    }
    // Asks the acceptor rather than printing port: with port 0 the system picks the number.
    console_.print("Viewers may join on %s\n", endpoint_text(acceptor_.local_endpoint()).c_str());
    accept_next();
    return true;
}

void ViewerService::accept_next() {
    acceptor_.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
        // The accept was cancelled or the acceptor closed: queueing another would not help.
        if (error == asio::error::operation_aborted) return;
        if (error) {
            // Out of descriptors, say: try again shortly rather than spin.
            console_.print("accept failed with error: %d\n", error.value());
            accept_retry_.expires_after(std::chrono::milliseconds(100));
            accept_retry_.async_wait([this](const boost::system::error_code& waited) {
                if (!waited) accept_next();
            });
            return;
        }
        // Nothing here keeps the pointer: the viewer lives on only through what join() leaves
        // holding it.
        std::make_shared<StreamViewer>(std::move(socket), viewer_links_)->join();
        pass();
        accept_next();
    });
}

void ViewerService::adopt(int connected_socket) {
    // The descriptor is wrapped on the network thread, where join() and pass() must run.
    asio::post(io_, [this, connected_socket] {
        boost::system::error_code error;
        tcp::socket socket(io_);
        socket.assign(tcp::v4(), connected_socket, error);
        if (error) {
            console_.print("accept failed with error: %d\n", error.value());
            return;
        }
        std::make_shared<StreamViewer>(std::move(socket), viewer_links_)->join();
        pass();
    });
}

void ViewerService::start() {
    thread_ = std::thread([this] { io_.run(); });
}

void ViewerService::stop() {
    // Does nothing before start() or on a second call, so the destructor can follow an explicit
    // stop(). Handlers still queued in io_ are not run.
    if (!thread_.joinable()) return;
    io_.stop();
    thread_.join();
}

void ViewerService::wake() {
    asio::post(io_, [this] { pass(); });
}

void ViewerService::pass() {
    const std::optional<uint32_t> waiting = publish_due_states(queue_, clock_, hub_);
    const uint32_t now = clock_();
    hub_.service(now);

    std::optional<uint32_t> next = hub_.next_deadline();
    // The signed difference orders times across the clock's wrap: waiting 5 against next
    // 4294967290 gives 11, so next is the earlier and stays.
    if (waiting && (!next || static_cast<int32_t>(*waiting - *next) < 0)) next = waiting;
    if (!next) {
        timer_.cancel();
        return;
    }
    // A deadline already past gives a negative wait, taken as 0: pass() runs again from the event
    // loop, not by recursion.
    const int32_t wait = static_cast<int32_t>(*next - now);
    // Setting a new expiry cancels the wait before it, whose handler then gets an error and does
    // nothing. However often pass() is called, one wait stays armed.
    timer_.expires_after(std::chrono::milliseconds(wait > 0 ? wait : 0));
    timer_.async_wait([this](const boost::system::error_code& error) {
        if (!error) pass();
    });
}
