// What the web view's sessions share: their limits, the links to the hub
// and the server, the controller's note and the pages' status token.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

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

// The status token a page gets: "%status:DESKTOP,BROWSER,ADDRESS " (docs/PROTOCOL.md).
std::string page_status_token(const ViewerCounts& counts, const std::string& controller);
