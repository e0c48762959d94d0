#include "net/page_session.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A WebSocket that answers no ping for this long is taken for gone.
constexpr std::chrono::seconds kSilentPageTime{60};

// The hub's handle on a page: forwards to the session, which outlives it.
class PageOutlet final : public ViewerOutlet {
public:
    explicit PageOutlet(std::shared_ptr<PageSession> session) : session_(std::move(session)) {}
    // The hub lets go of its outlets (dropped viewers, or the hub itself
    // ending) by destroying them: the page is then no viewer any more.
    ~PageOutlet() override { session_->dropped_by_hub(); }
    void write(std::string bytes) override { session_->send(std::move(bytes)); }
    void close() override { session_->dropped_by_hub(); }

private:
    std::shared_ptr<PageSession> session_;
};

}  // namespace

PageSession::PageSession(beast::tcp_stream stream, std::shared_ptr<PageRoom> room, std::string address)
    : ws_(std::move(stream)), room_(std::move(room)), address_(std::move(address)) {}

void PageSession::accept(http::request<http::string_body> request, TallySlot waiting) {
    waiting_ = std::move(waiting);
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts{kRequestTime, kSilentPageTime, true};
    ws_.set_option(timeouts);
    ws_.read_message_max(kLongestPageMessage);
    ws_.text(true);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->on_accepted(ec); });
}

void PageSession::send_status(const std::string& token) {
    if (!in_hub_ || token == status_) return;
    status_ = token;
    if (!outbox_.empty() && !outbox_.back().from_hub) {
        outbox_.back().bytes = token;
        return;
    }
    queue(token, false);
}

void PageSession::dropped_by_hub() {
    if (!in_hub_) return;
    in_hub_ = false;
    close_connection();
}

void PageSession::on_accepted(beast::error_code ec) {
    waiting_.release();
    if (ec) return;  // not a WebSocket after all; the connection ends here
    WebServiceLinks& links = room_->links();
    in_hub_ = true;  // before join: it may close the outlet at once
    const std::optional<ViewerId> joined =
        links.hub.join(address_, ViewerKind::web, std::make_unique<PageOutlet>(shared_from_this()), links.clock());
    if (joined) id_ = *joined;
    links.after_event();
    if (!in_hub_) return;
    room_->join(weak_from_this());
    send_status(room_->status_token());
    read_next();
}

void PageSession::queue(std::string bytes, bool from_hub) {
    outbox_.push_back(Outgoing{std::move(bytes), from_hub});
    if (!writing_now_) write_next();
}

void PageSession::write_next() {
    writing_now_ = true;
    writing_ = std::move(outbox_.front());
    outbox_.pop_front();
    ws_.async_write(asio::buffer(writing_.bytes), [self = shared_from_this()](beast::error_code ec, std::size_t sent) {
        self->on_written(ec, sent);
    });
}

void PageSession::read_next() {
    ws_.async_read(incoming_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

// Whatever arrives ends the page's connection (the hub says why): a page
// only watches. A message over the limit is never read whole.
void PageSession::on_read(beast::error_code ec) {
    if (!in_hub_) return;
    WebServiceLinks& links = room_->links();
    if (!ec) {
        const std::string bytes = beast::buffers_to_string(incoming_.data());
        links.hub.received(id_, bytes.empty() ? std::string_view(" ") : std::string_view(bytes), links.clock());
        links.after_event();
        if (in_hub_) leave_hub();  // the hub keeps no page that spoke
        return;
    }
    if (ec == websocket::error::message_too_big)
        links.console.print("Viewer %s sent a message of more than %zu bytes\n", address_.c_str(), kLongestPageMessage);
    leave_hub();
}

void PageSession::on_written(beast::error_code ec, std::size_t sent) {
    writing_now_ = false;
    if (!in_hub_) return;
    WebServiceLinks& links = room_->links();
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

void PageSession::leave_hub() {
    in_hub_ = false;
    WebServiceLinks& links = room_->links();
    links.hub.hung_up(id_);
    links.after_event();
    close_connection();
}

void PageSession::close_connection() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
}
