// The web view's network side: an HTTP server on one port that answers the
// fixed routes of web/web_routes.h and turns each WebSocket on /live into a
// viewer of the hub. Everything runs on the thread that runs the io_context,
// the thread that owns the hub.
#pragma once

#include <chrono>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "net/web_links.h"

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
