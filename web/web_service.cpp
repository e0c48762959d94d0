#include "web/web_service.h"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "web/web_routes.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A request must arrive whole within this time of the previous answer (or of
// the connection), so that an idle or trickling peer cannot hold its socket.
constexpr std::chrono::seconds kRequestTime{30};
// A WebSocket that answers no ping for this long is taken for gone.
constexpr std::chrono::seconds kSilentPageTime{60};

struct ServiceState {
    WebServiceLinks links;
    std::string background_png;
};

// One browser's WebSocket on /live, a viewer of the hub from its handshake on.
class PageViewer : public std::enable_shared_from_this<PageViewer> {
public:
    PageViewer(beast::tcp_stream stream, std::shared_ptr<ServiceState> state, std::string address)
        : ws_(std::move(stream)), state_(std::move(state)), address_(std::move(address)) {}

    // waiting counts the connection until its handshake has ended.
    void accept(http::request<http::string_body> request, TallySlot waiting) {
        waiting_ = std::move(waiting);
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeouts{kRequestTime, kSilentPageTime, true};
        ws_.set_option(timeouts);
        ws_.read_message_max(kLongestPageMessage);
        ws_.text(true);
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->on_accepted(ec); });
    }

    // The hub's outlet: one write in flight, reported with ViewerHub::written.
    void send(std::string bytes) {
        writing_ = std::move(bytes);
        ws_.async_write(asio::buffer(writing_), [self = shared_from_this()](beast::error_code ec, std::size_t sent) {
            self->on_written(ec, sent);
        });
    }

    // The hub has dropped this viewer: no more calls reach it.
    void dropped_by_hub() {
        if (!in_hub_) return;
        in_hub_ = false;
        close_connection();
    }

private:
    void on_accepted(beast::error_code ec) {
        waiting_.release();
        if (ec) return;  // not a WebSocket after all; the connection ends here
        WebServiceLinks& links = state_->links;
        in_hub_ = true;  // before join: it may close the outlet at once
        const std::optional<ViewerId> joined = links.hub.join(address_, ViewerKind::web, make_outlet(), links.clock());
        if (joined) id_ = *joined;
        links.after_event();
        if (in_hub_) read_next();
    }

    std::unique_ptr<ViewerOutlet> make_outlet();

    void read_next() {
        ws_.async_read(incoming_,
                       [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    // Whatever arrives ends the page's connection (the hub says why): a page
    // only watches. A message over the limit is never read whole.
    void on_read(beast::error_code ec) {
        if (!in_hub_) return;
        WebServiceLinks& links = state_->links;
        if (!ec) {
            const std::string bytes = beast::buffers_to_string(incoming_.data());
            links.hub.received(id_, bytes.empty() ? std::string_view(" ") : std::string_view(bytes), links.clock());
            links.after_event();
            if (in_hub_) leave_hub();  // the hub keeps no page that spoke
            return;
        }
        if (ec == websocket::error::message_too_big)
            links.console.print(
                "Viewer %s sent a message of more than %zu bytes\n", address_.c_str(), kLongestPageMessage);
        leave_hub();
    }

    void on_written(beast::error_code ec, std::size_t sent) {
        if (!in_hub_) return;
        WebServiceLinks& links = state_->links;
        links.hub.written(id_, ec ? -1L : static_cast<long>(sent), links.clock());
        links.after_event();
    }

    void leave_hub() {
        in_hub_ = false;
        state_->links.hub.hung_up(id_);
        state_->links.after_event();
        close_connection();
    }

    void close_connection() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).close();
    }

    websocket::stream<beast::tcp_stream> ws_;
    std::shared_ptr<ServiceState> state_;
    std::string address_;
    TallySlot waiting_;
    ViewerId id_ = 0;
    bool in_hub_ = false;
    std::string writing_;  // the write in flight
    beast::flat_buffer incoming_;
};

class PageOutlet final : public ViewerOutlet {
public:
    explicit PageOutlet(std::shared_ptr<PageViewer> viewer) : viewer_(std::move(viewer)) {}
    // The hub lets go of its outlets (dropped viewers, or the hub itself
    // ending) by destroying them: the page is then no viewer any more.
    ~PageOutlet() override { viewer_->dropped_by_hub(); }
    void write(std::string bytes) override { viewer_->send(std::move(bytes)); }
    void close() override { viewer_->dropped_by_hub(); }

private:
    std::shared_ptr<PageViewer> viewer_;
};

std::unique_ptr<ViewerOutlet> PageViewer::make_outlet() { return std::make_unique<PageOutlet>(shared_from_this()); }

// One HTTP connection: requests answered one after the other until the
// browser closes it, a request breaks a limit, or one turns into a WebSocket.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(tcp::socket socket, std::shared_ptr<ServiceState> state, TallySlot waiting)
        : stream_(std::move(socket)),
          state_(std::move(state)),
          waiting_(std::move(waiting)),
          buffer_(kLongestRequestHead + kLongestRequestBody) {}

    void start() { read_request(); }

private:
    void read_request() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(kLongestRequestHead));
        parser_->body_limit(kLongestRequestBody);
        stream_.expires_after(kRequestTime);
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->on_request(ec);
        });
    }

    void on_request(beast::error_code ec) {
        if (ec) return close();  // closed, timed out, malformed or over a limit: this connection only
        http::request<http::string_body> request = parser_->release();
        const WebReply reply =
            answer_request(std::string_view(request.method_string().data(), request.method_string().size()),
                           std::string_view(request.target().data(), request.target().size()),
                           websocket::is_upgrade(request),
                           state_->background_png);
        if (reply.answer == WebAnswer::open_live) {
            beast::error_code ignored;
            const tcp::endpoint peer = stream_.socket().remote_endpoint(ignored);
            auto viewer = std::make_shared<PageViewer>(std::move(stream_), state_, endpoint_text(peer));
            viewer->accept(std::move(request), std::move(waiting_));
            return;
        }
        answer(request, reply);
    }

    void answer(const http::request<http::string_body>& request, const WebReply& reply) {
        auto response =
            std::make_shared<http::response<http::string_body>>(http::status(reply.status), request.version());
        response->set(http::field::server, "tintlimb-server");
        response->set(http::field::content_type,
                      beast::string_view(reply.content_type.data(), reply.content_type.size()));
        response->set(http::field::cache_control, "no-cache");
        response->set("X-Content-Type-Options", "nosniff");
        response->set("Content-Security-Policy",
                      "default-src 'none'; script-src 'self'; img-src 'self' data:; connect-src 'self'; "
                      "style-src 'unsafe-inline'");
        if (reply.answer == WebAnswer::bad_method) response->set(http::field::allow, "GET, HEAD");
        if (reply.answer == WebAnswer::needs_upgrade) response->set(http::field::upgrade, "websocket");
        const bool keep = request.keep_alive() && reply.answer != WebAnswer::bad_method;
        response->keep_alive(keep);
        if (request.method() == http::verb::head) {
            response->content_length(reply.body.size());
        } else {
            response->body().assign(reply.body.data(), reply.body.size());
            response->prepare_payload();
        }
        http::async_write(
            stream_, *response, [self = shared_from_this(), response, keep](beast::error_code ec, std::size_t) {
                if (ec || !keep) return self->close();
                self->read_request();
            });
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    std::shared_ptr<ServiceState> state_;
    TallySlot waiting_;  // counted as waiting until it ends or becomes a page
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

// A connection just accepted: an HTTP connection if the hub lets it wait.
void take_connection(tcp::socket socket, const std::shared_ptr<ServiceState>& state) {
    beast::error_code ec;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    const std::string address = ec ? std::string("an unknown peer") : endpoint_text(peer);
    std::optional<TallySlot> waiting = state->links.hub.wait(address);
    if (!waiting) {
        socket.close(ec);
        return;
    }
    std::make_shared<HttpConnection>(std::move(socket), state, std::move(*waiting))->start();
}

}  // namespace

unsigned short start_web_service(asio::io_context& io, const tcp::endpoint& where, WebServiceLinks links,
                                 std::string background_png, int* failure) {
    tcp::acceptor acceptor(io);
    if (const std::optional<ListenFailure> failed = open_listener(acceptor, where)) {
        links.console.print(
            "Cannot serve the web view on %s: %s\n", endpoint_text(where).c_str(), failed->error.message().c_str());
        if (failure) *failure = failed->error.value();
        return 0;
    }
    beast::error_code ec;
    const tcp::endpoint bound = acceptor.local_endpoint(ec);
    // Every address is no address one can type: the page is named on this
    // machine then, and the share announcement names it for the others.
    const tcp::endpoint shown =
        bound.address().is_unspecified() ? tcp::endpoint(asio::ip::address_v4::loopback(), bound.port()) : bound;
    links.console.print("Web view on http://%s/\n", endpoint_text(shown).c_str());
    auto state = std::make_shared<ServiceState>(ServiceState{links, std::move(background_png)});
    AcceptLoop::start(
        std::move(acceptor), links.console, [state](tcp::socket socket) { take_connection(std::move(socket), state); });
    return bound.port();
}
