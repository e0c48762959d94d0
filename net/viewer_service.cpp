/*
 * Runs the hub on one io_context thread and drives it by passes. Connections from listen or adopt
 * become StreamViewers that join the hub; joins, wakes and the viewers' reads and writes end in
 * pass(), which publishes due states, services the hub and sets the single timer for the earliest
 * thing left. wake and adopt only post work to io_, so the hub is touched on its own thread, and
 * work posted before start() waits until that thread runs.
 */
#include "net/viewer_service.h"

#include <boost/asio/post.hpp>
#include <chrono>
#include <memory>

#include "net/listener.h"
#include "net/sender.h"
#include "net/stream_viewer.h"
#include "platform/tcp_link.h"

namespace asio = boost::asio;
using asio::ip::tcp;

ViewerService::ViewerService(const HubSettings& settings, Console& console, TickClock clock, SendQueue& queue)
    : work_(io_.get_executor()),
      console_(console),
      clock_(std::move(clock)),
      queue_(queue),
      hub_(settings, console),
      viewer_links_{hub_, [this] { return clock_(); }, [this] { pass(); }},
      timer_(io_) {}

ViewerService::~ViewerService() { stop(); }

bool ViewerService::listen(const std::string& bind_address, const std::string& port) {
    boost::system::error_code error;
    tcp::endpoint where;
    if (bind_address.empty()) {
        where = tcp::endpoint(asio::ip::address_v6::any(), static_cast<unsigned short>(std::stoi(port)));
    } else {
        tcp::resolver resolver(io_);
        const auto found =
            resolver.resolve(bind_address, port, tcp::resolver::passive | tcp::resolver::numeric_service, error);
        if (error || found.empty()) {
            console_.print("Cannot listen on %s: %s\n", bind_address.c_str(), error.message().c_str());
            failure_ = error.message();
            return false;
        }
        where = found.begin()->endpoint();
    }

    tcp::acceptor acceptor(io_);
    std::optional<ListenFailure> failed = open_listener(acceptor, where);
    // Only a failure to create the socket, with no address given, falls back to IPv4; a failure at
    // another step is reported as it stands.
    if (failed && failed->step == ListenStep::socket && bind_address.empty()) {  // no IPv6 here: IPv4 alone
        where = tcp::endpoint(tcp::v4(), where.port());
        failed = open_listener(acceptor, where);
    }
    if (failed) {
        console_.print("%s failed with error: %d\n", listen_step_name(failed->step), failed->error.value());
        failure_ = network_failure_reason(failed->error.value());
        return false;
    }
    console_.print("Viewers may join on %s\n", endpoint_text(acceptor.local_endpoint()).c_str());
    AcceptLoop::start(std::move(acceptor), console_, [this](tcp::socket socket) {
        std::make_shared<StreamViewer>(std::move(socket), viewer_links_)->join();
        pass();
    });
    return true;
}

void ViewerService::adopt(int connected_socket) {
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
    // Not joinable means never started or already stopped, so the destructor may call this after
    // an explicit stop().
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
    // Ticks wrap, so the signed difference tells which is earlier: with *waiting 5 and *next
    // 4294967290 it is 11, not negative, and the hub's deadline stays.
    if (waiting && (!next || static_cast<int32_t>(*waiting - *next) < 0)) next = waiting;
    if (!next) {
        timer_.cancel();
        return;
    }
    const int32_t wait = static_cast<int32_t>(*next - now);
    // A new expiry cancels the pending wait, whose handler then gets an error and runs no pass; a
    // deadline already gone by gives 0 and fires at once.
    timer_.expires_after(std::chrono::milliseconds(wait > 0 ? wait : 0));
    timer_.async_wait([this](const boost::system::error_code& error) {
        if (!error) pass();
    });
}
