// One HTTP connection of the web view: requests answered one after the other
// until the browser closes it, a request breaks a limit, or one turns into a
// page's WebSocket (a PageSession, which takes the socket over).
#pragma once

#include <memory>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "hub/viewer_hub.h"
#include "net/page_room.h"
#include "web/web_routes.h"

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    // waiting counts the connection in the hub until it ends or becomes a page.
    HttpSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<PageRoom> room, TallySlot waiting);

    void start() { read_request(); }

private:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;

    void read_request();
    void on_request(boost::beast::error_code ec);
    void answer(const Request& request, const WebReply& reply);
    void close();

    boost::beast::tcp_stream stream_;
    std::shared_ptr<PageRoom> room_;
    TallySlot waiting_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
};
