/*
 * Reads one HTTP request at a time, asks answer_request for the reply, then either writes it and
 * reads again or hands the stream to a PageSession. The next read starts only after the reply has
 * been written, so replies leave in the order of their requests. Each pending read or write holds
 * the session, which ends once it starts no further operation.
 */
#include "net/http_session.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <boost/beast/websocket.hpp>

#include "net/listener.h"
#include "net/page_session.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

HttpSession::HttpSession(tcp::socket socket, std::shared_ptr<PageRoom> room, TallySlot waiting)
    : stream_(std::move(socket)),
      room_(std::move(room)),
      waiting_(std::move(waiting)),
      buffer_(kLongestRequestHead + kLongestRequestBody) {}

void HttpSession::read_request() {
    // A parser serves one message only, so each request gets a new one. The buffer stays, as it
    // may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(kLongestRequestHead));
    parser_->body_limit(kLongestRequestBody);
    // This deadline also covers the writing of the reply; the next read sets it anew.
    stream_.expires_after(kRequestTime);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        self->on_request(ec);
    });
}

void HttpSession::on_request(beast::error_code ec) {
    if (ec) return close();  // closed, timed out, malformed or over a limit: this connection only
    Request request = parser_->release();
    const WebReply reply =
        answer_request(std::string_view(request.method_string().data(), request.method_string().size()),
                       std::string_view(request.target().data(), request.target().size()),
                       websocket::is_upgrade(request),
                       room_->background_png(),
                       !room_->links().page_broker.empty());
    if (reply.answer == WebAnswer::open_live) {
        beast::error_code ignored;
        // Asked before the stream is moved away; if the peer has already gone, the error is
        // dropped and the endpoint stays empty.
        const tcp::endpoint peer = stream_.socket().remote_endpoint(ignored);
        auto page = std::make_shared<PageSession>(std::move(stream_), room_, endpoint_text(peer));
        page->accept(std::move(request), std::move(waiting_));
        return;
    }
    answer(request, reply);
}

void HttpSession::answer(const Request& request, const WebReply& reply) {
    auto response = std::make_shared<http::response<http::string_body>>(http::status(reply.status), request.version());
    response->set(http::field::server, "tintlimb-server");
    response->set(http::field::content_type, beast::string_view(reply.content_type.data(), reply.content_type.size()));
    response->set(http::field::cache_control, "no-cache");
    response->set("X-Content-Type-Options", "nosniff");
    response->set("Content-Security-Policy", page_security_policy(room_->links().page_broker));
    if (reply.answer == WebAnswer::bad_method) response->set(http::field::allow, "GET, HEAD");
    if (reply.answer == WebAnswer::needs_upgrade) response->set(http::field::upgrade, "websocket");
    // A refused method ends the connection even if the client asked to keep it.
    const bool keep = request.keep_alive() && reply.answer != WebAnswer::bad_method;
    response->keep_alive(keep);
    if (request.method() == http::verb::head) {
        // HEAD gets the length of the body that it leaves out.
        response->content_length(reply.body.size());
    } else {
        response->body().assign(reply.body.data(), reply.body.size());
        response->prepare_payload();
    }
    // The handler holds the response because async_write only refers to it until the write ends.
    http::async_write(
        stream_, *response, [self = shared_from_this(), response, keep](beast::error_code ec, std::size_t) {
            if (ec || !keep) return self->close();
            self->read_request();
        });
}

void HttpSession::close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
}
