#include "net/web_service.h"

#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/steady_timer.hpp>

#include "net/http_session.h"
#include "net/listener.h"
#include "net/page_room.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// The note of the services started without one of their own.
ControllerNote& shared_controller_note() {
    static ControllerNote note;
    return note;
}

// Every kPageStatusInterval: the pages whose viewers or controller changed
// are told.
void tell_pages_from_now_on(const std::shared_ptr<PageRoom>& room, const std::shared_ptr<asio::steady_timer>& timer) {
    timer->expires_after(kPageStatusInterval);
    timer->async_wait([room, timer](const boost::system::error_code& error) {
        if (error) return;
        room->tell_pages();
        tell_pages_from_now_on(room, timer);
    });
}

// A connection just accepted: an HTTP session if the hub lets it wait.
void take_connection(tcp::socket socket, const std::shared_ptr<PageRoom>& room) {
    std::optional<TallySlot> waiting = room->links().hub.wait(peer_text(socket));
    if (!waiting) {
        boost::system::error_code ignored;
        socket.close(ignored);
        return;
    }
    std::make_shared<HttpSession>(std::move(socket), room, std::move(*waiting))->start();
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
    boost::system::error_code error;
    const tcp::endpoint bound = acceptor.local_endpoint(error);
    // Every address is no address one can type: the page is named on this
    // machine then, and the share announcement names it for the others.
    const tcp::endpoint shown =
        bound.address().is_unspecified() ? tcp::endpoint(asio::ip::address_v4::loopback(), bound.port()) : bound;
    links.console.print("Web view on http://%s/\n", endpoint_text(shown).c_str());
    const ControllerNote& controller = links.controller ? *links.controller : shared_controller_note();
    Console& console = links.console;
    auto room = std::make_shared<PageRoom>(std::move(links), std::move(background_png), controller);
    tell_pages_from_now_on(room, std::make_shared<asio::steady_timer>(io));
    AcceptLoop::start(
        std::move(acceptor), console, [room](tcp::socket socket) { take_connection(std::move(socket), room); });
    return bound.port();
}

void note_controller_for_pages(const std::string& address) { shared_controller_note().note(address); }
