// The web view's network side: an HTTP server on one port that answers the
// fixed routes of web/web_routes.h and turns each WebSocket on /live into a
// viewer of the hub. Everything runs on the thread that runs the io_context,
// the thread that owns the hub.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "hub/viewer_hub.h"
#include "net/hub_links.h"
#include "platform/console.h"

// The longest request head (request line and header fields) a browser may send.
constexpr std::size_t kLongestRequestHead = 8 * 1024;
// The longest request body; only GET and HEAD are answered, which have none.
constexpr std::size_t kLongestRequestBody = 1024;
// A request (or a WebSocket's handshake) must arrive whole within this time
// of the previous answer (or of the connection), so that an idle or trickling
// peer cannot hold its socket.
constexpr std::chrono::seconds kRequestTime{30};
// The longest WebSocket message a page may send (it has no reason to send any).
constexpr std::size_t kLongestPageMessage = 256;

// The address of the controller that holds the arm ("" for none), which every
// page shows beside the viewers, as the server's window does: noted on the
// window's thread, read on the network thread.
class ControllerNote {
public:
    void note(const std::string& address);
    std::string address() const;

private:
    mutable std::mutex mutex_;
    std::string address_;
};

// What the web view's sessions need: the hub as every viewer's session has
// it, and the web view's own.
struct WebServiceLinks : HubLinks {
    Console& console;
    // The broker's WebSocket listener that pages may watch through
    // (is_page_broker_url), named in every answer's Content-Security-Policy
    // beside the server itself; empty: the server alone.
    std::string page_broker = {};
    // Where the pages read the controller from; none: the note that
    // note_controller_for_pages keeps.
    const ControllerNote* controller = nullptr;
};

// Listens on where (an IPv6 "any" address takes IPv4 too) and serves until the
// io_context stops. A connection counts as waiting in the hub (ViewerHub::wait)
// until it is a page's WebSocket or ends; beyond the hub's waiting limits it
// is closed at once. background_png is the picture served as /background.png
// (empty: that route is not found). Prints "Web view on http://ADDRESS/" and
// returns the port listened on, or prints why it cannot listen and returns 0,
// with the error's number in *failure when given.
unsigned short start_web_service(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& where,
                                 WebServiceLinks links, std::string background_png, int* failure = nullptr);

// Any thread: notes the controller on the note of every web service started
// without one of its own. Pages hear of a change within kPageStatusInterval.
void note_controller_for_pages(const std::string& address);

// How often the service looks whether the viewers or the controller changed.
constexpr std::chrono::milliseconds kPageStatusInterval{250};

// The status token a page gets: "%status:DESKTOP,BROWSER,ADDRESS " (docs/PROTOCOL.md).
std::string page_status_token(const ViewerCounts& counts, const std::string& controller);
