// The server's network thread: one io_context that owns the listener, every
// viewer's connection and the hub, woken when the window queues a state and
// by a timer only while something is due (an old-style peer's next pass, a
// delayed state, a hello's deadline). Nothing polls while all is quiet.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <optional>
#include <string>
#include <thread>

#include "hub/viewer_hub.h"
#include "net/send_queue.h"
#include "net/stream_viewer.h"
#include "platform/console.h"

class ViewerService {
public:
    ViewerService(const HubSettings& settings, Console& console, TickClock clock, SendQueue& queue);
    ~ViewerService();
    ViewerService(const ViewerService&) = delete;
    ViewerService& operator=(const ViewerService&) = delete;

    // Share mode: viewers may connect at any time on port, at bind_address
    // (empty: every address, IPv6 and IPv4 on one socket). False, after a
    // console line naming the failed step, when that cannot be done; then
    // failure() says why in plain words.
    bool listen(const std::string& bind_address, const std::string& port);
    const std::string& failure() const { return failure_; }

    // Single-client mode: the connection accepted before the window opened
    // becomes the one viewer.
    void adopt(int connected_socket);

    void start();  // the network thread
    void stop();   // stops it and waits for it; the viewers are closed

    // Any thread: a state has been queued.
    void wake();

    // On the network thread only (for the connections that live there):
    boost::asio::io_context& io() { return io_; }
    ViewerHub& hub() { return hub_; }
    uint32_t now() const { return clock_(); }
    // What a viewer's session needs of this room: every other session that
    // joins the hub (a page's, say) takes the same.
    const HubLinks& hub_links() const { return viewer_links_; }
    // Publishes what has come due, lets the hub start its writes and sets the
    // timer for the next thing due. Runs after every event.
    void pass();

private:
    boost::asio::io_context io_;  // first: destroyed last, after everything that uses it
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    Console& console_;
    TickClock clock_;
    SendQueue& queue_;
    ViewerHub hub_;
    HubLinks viewer_links_;  // what each StreamViewer uses of this
    boost::asio::steady_timer timer_;
    std::string failure_;
    std::thread thread_;
};
