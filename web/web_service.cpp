#include "web/web_service.h"

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/steady_timer.hpp>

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

class PageViewer;

struct ServiceState {
    WebServiceLinks links;
    std::string background_png;
    std::vector<std::weak_ptr<PageViewer>> pages;  // those that joined the hub, some perhaps gone
    std::string status;                            // the status token the pages were last sent
};

// The controller's address, from the window's thread to the network thread.
std::mutex g_controller_mutex;
std::string g_controller;

std::string controller_for_pages() {
    const std::lock_guard<std::mutex> lock(g_controller_mutex);
    return g_controller;
}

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

    // The hub's outlet: one write of the hub in flight, reported with
    // ViewerHub::written. A status token may go before it.
    void send(std::string bytes) { queue(std::move(bytes), true); }

    // The status token, unless it is the one the page has; one waiting at a
    // time, the latest.
    void send_status(const std::string& token) {
        if (!in_hub_ || token == status_) return;
        status_ = token;
        if (!outbox_.empty() && !outbox_.back().from_hub) {
            outbox_.back().bytes = token;
            return;
        }
        queue(token, false);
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
        if (!in_hub_) return;
        state_->pages.push_back(weak_from_this());
        send_status(page_status_token(links.hub.counts(), controller_for_pages()));
        read_next();
    }

    struct Outgoing {
        std::string bytes;
        bool from_hub = false;
    };

    void queue(std::string bytes, bool from_hub) {
        outbox_.push_back(Outgoing{std::move(bytes), from_hub});
        if (!writing_now_) write_next();
    }

    void write_next() {
        writing_now_ = true;
        writing_ = std::move(outbox_.front());
        outbox_.pop_front();
        ws_.async_write(
            asio::buffer(writing_.bytes),
            [self = shared_from_this()](beast::error_code ec, std::size_t sent) { self->on_written(ec, sent); });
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
        writing_now_ = false;
        if (!in_hub_) return;
        WebServiceLinks& links = state_->links;
        if (writing_.from_hub) {
            links.hub.written(id_, ec ? -1L : static_cast<long>(sent), links.clock());
            links.after_event();
        } else if (ec) {
            leave_hub();  // the connection broke under a status token
            return;
        }
        // The hub's next write may have started from within written().
        if (in_hub_ && !writing_now_ && !outbox_.empty()) write_next();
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
    Outgoing writing_;  // the write in flight
    bool writing_now_ = false;
    std::deque<Outgoing> outbox_;  // at most one write of the hub, and one status token
    std::string status_;           // the status token last queued
    beast::flat_buffer incoming_;
};

// Every kPageStatusInterval: the pages whose viewers or controller changed
// are told. Nothing is sent while nothing changes.
void tell_pages(const std::shared_ptr<ServiceState>& state, const std::shared_ptr<asio::steady_timer>& timer) {
    timer->expires_after(kPageStatusInterval);
    timer->async_wait([state, timer](beast::error_code ec) {
        if (ec) return;
        const std::string token = page_status_token(state->links.hub.counts(), controller_for_pages());
        if (token != state->status) {
            state->status = token;
            std::vector<std::weak_ptr<PageViewer>> live;
            for (const std::weak_ptr<PageViewer>& page : state->pages)
                if (const std::shared_ptr<PageViewer> viewer = page.lock()) {
                    viewer->send_status(token);
                    live.push_back(page);
                }
            state->pages = std::move(live);
        }
        tell_pages(state, timer);
    });
}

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
                           state_->background_png,
                           !state_->links.page_broker.empty());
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
        response->set("Content-Security-Policy", page_security_policy(state_->links.page_broker));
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
    auto state = std::make_shared<ServiceState>(ServiceState{links, std::move(background_png), {}, {}});
    tell_pages(state, std::make_shared<asio::steady_timer>(io));
    AcceptLoop::start(
        std::move(acceptor), links.console, [state](tcp::socket socket) { take_connection(std::move(socket), state); });
    return bound.port();
}

void note_controller_for_pages(const std::string& address) {
    const std::lock_guard<std::mutex> lock(g_controller_mutex);
    if (g_controller != address) g_controller = address;
}

std::string page_status_token(const ViewerCounts& counts, const std::string& controller) {
    std::string address;
    for (char c : controller.substr(0, 64))
        if (c > 0x20 && c < 0x7f) address += c;  // one token, whatever the address holds
    return "%status:" + std::to_string(counts.desktop) + "," + std::to_string(counts.browser) + "," + address + " ";
}
