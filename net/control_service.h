// The control port on the network thread: listens (on the loopback
// addresses unless told otherwise), takes up to a limit of connections,
// checks each one's secret when there is one, and cuts what each sends into
// lines. The first to send a command that needs the arm holds it, until it
// leaves, stays idle too long or is let go by hand: its lines go to the
// window through the mailbox and their answers come back in order, `stop`
// going to the mailbox as a mark the moment it is read. Every other
// connection watches: `state`, `help`, `watch`, `unwatch` and `?` are
// answered here at once from the arm's board, anything else is "busy". `?`
// is answered at once on every connection. A connection is no longer read
// while its mailbox is full or too many of its answers wait to be written,
// and a watcher's state lines never pile up (at most one waits, always the
// latest), so memory stays bounded and nothing waits for a slow reader.
// The service listens and carries the window thread's calls to the holder;
// each connection is a ControlSession (net/control_session.h) in the
// service's ControlRoom (net/control_room.h).
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/arm_report.h"
#include "control/control_queue.h"
#include "net/control_room.h"
#include "net/listener.h"
#include "platform/console.h"

constexpr unsigned short kControlPort = 27016;

class ControlService {
public:
    // secret: what the first line must give; none: no token line needed.
    ControlService(boost::asio::io_context& io, ControlQueue& queue, ArmBoard& board, Console& console,
                   std::optional<std::string> secret, ControlSettings settings = {});
    ~ControlService();
    ControlService(const ControlService&) = delete;
    ControlService& operator=(const ControlService&) = delete;

    // bind_address empty: 127.0.0.1 and ::1 (the latter only where the
    // machine has IPv6). False, after a console line saying why, when it
    // cannot listen. Prints where controllers may connect.
    bool listen(const std::string& bind_address, unsigned short port);
    // The ports listened on, for tests that ask for port 0.
    std::vector<unsigned short> ports() const;

    // Any thread: an answer line for the controller of lease.
    void answer(uint64_t lease, std::string text);
    // Any thread: the mailbox has room again.
    void room();
    // Any thread: the holder of lease turns its state stream on or off, in
    // the order of its answers.
    void watch(uint64_t lease, bool on);
    // Any thread: the holder of lease has been let go by hand; it is closed
    // once its answers are written.
    void release(uint64_t lease);

    // A refusal worth showing in the window for a while; called on the
    // network thread. Set before listen().
    std::function<void(const std::string& text)> on_notice;

    // The connections open now, for tests.
    std::size_t connections() const { return room_.size(); }

private:
    void take(boost::asio::ip::tcp::socket socket);
    void close_listeners();

    boost::asio::io_context& io_;
    ArmBoard& board_;
    Console& console_;
    ControlRoom room_;  // after on_notice, which it reads
    std::vector<std::shared_ptr<AcceptLoop>> listeners_;
    std::shared_ptr<std::atomic<bool>> posted_pending_;
};

// Whether a --control-bind address is a loopback address (127.0.0.0/8, ::1);
// nothing when it is not an address at all.
std::optional<bool> is_loopback_address(const std::string& address);
