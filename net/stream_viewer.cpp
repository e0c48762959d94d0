#include "net/stream_viewer.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <string_view>
#include <utility>

#include "net/listener.h"

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// The hub's handle on a viewer: forwards to the session, which outlives it
// as long as an operation is pending.
class StreamOutlet final : public ViewerOutlet {
public:
    explicit StreamOutlet(std::shared_ptr<StreamViewer> viewer) : viewer_(std::move(viewer)) {}
    void write(std::string bytes) override { viewer_->write(std::move(bytes)); }
    void close() override { viewer_->close(); }

private:
    std::shared_ptr<StreamViewer> viewer_;
};

}  // namespace

StreamViewer::StreamViewer(tcp::socket socket, const HubLinks& links) : socket_(std::move(socket)), links_(links) {}

void StreamViewer::join() {
    const std::string address = peer_text(socket_);
    const std::optional<ViewerId> id = links_.hub.join(
        address, ViewerKind::stream, std::make_unique<StreamOutlet>(shared_from_this()), links_.clock());
    if (!id) return;  // refused and closed
    id_ = *id;
    read_more();
}

void StreamViewer::read_more() {
    socket_.async_read_some(
        asio::buffer(buffer_), [self = shared_from_this()](const boost::system::error_code& error, std::size_t count) {
            if (self->closed_) return;
            const HubLinks& links = self->links_;
            if (error) {
                links.hub.hung_up(self->id_);  // reading stops here either way
            } else {
                links.hub.received(self->id_, std::string_view(self->buffer_.data(), count), links.clock());
                if (!self->closed_) self->read_more();
            }
            links.after_event();
        });
}

void StreamViewer::write(std::string bytes) {
    auto finished = [self = shared_from_this()](const boost::system::error_code& error, std::size_t count) {
        if (self->closed_) return;
        self->out_.clear();
        self->out_.shrink_to_fit();
        if (error) self->broken_ = true;
        const HubLinks& links = self->links_;
        links.hub.written(self->id_, error ? -1L : static_cast<long>(count), links.clock());
        links.after_event();
    };
    // A connection that failed once stays failed (and the reactor would wait
    // on it for ever): later writes fail at once, each reported in turn.
    if (broken_) {
        asio::post(socket_.get_executor(), [finished] { finished(asio::error::broken_pipe, 0); });
        return;
    }
    out_ = std::move(bytes);
    asio::async_write(socket_, asio::buffer(out_), finished);
}

void StreamViewer::close() {
    closed_ = true;
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}
