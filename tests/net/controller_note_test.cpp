// A web service handed a controller note of its own: its pages show that
// note's controller, whatever the process-wide note says, and hear of each
// change to it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "hub/viewer_hub.h"
#include "net/web_service.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// The next status token the page is sent; "" when none comes within two
// seconds.
std::string next_status(asio::io_context& client_io, websocket::stream<tcp::socket>& page) {
    while (true) {
        beast::flat_buffer buffer;
        beast::error_code ec;
        bool done = false;
        page.async_read(buffer, [&](beast::error_code read, std::size_t) {
            ec = read;
            done = true;
        });
        client_io.restart();
        client_io.run_for(std::chrono::seconds(2));
        if (!done) {  // the read ends, cancelled, before its buffer goes
            beast::error_code ignored;
            page.next_layer().close(ignored);
            client_io.restart();
            client_io.run();
            return "";
        }
        if (ec) return "";
        const std::string message = beast::buffers_to_string(buffer.data());
        if (message.rfind("%status:", 0) == 0) return message;
    }
}

TEST(ControllerNote, AServiceWithANoteOfItsOwnShowsThatNotesController) {
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    CapturedConsole console;
    ViewerHub hub(HubSettings{}, console);
    ControllerNote own;
    own.note("127.0.0.1:5000");
    note_controller_for_pages("[::1]:4000");  // the process-wide note, which this service does not read
    WebServiceLinks links{{hub, [] { return 0u; }, [] {}}, console, "", &own};
    const unsigned short port = start_web_service(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), links, "");
    ASSERT_NE(port, 0);
    std::thread network([&io] { io.run(); });

    asio::io_context client_io;
    websocket::stream<tcp::socket> page(client_io);
    page.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    page.handshake("127.0.0.1:" + std::to_string(port), "/live");
    EXPECT_EQ(next_status(client_io, page), "%status:0,1,127.0.0.1:5000 ");

    own.note("");
    EXPECT_EQ(next_status(client_io, page), "%status:0,1, ");
    note_controller_for_pages("");

    beast::error_code ignored;
    page.next_layer().close(ignored);
    work.reset();
    io.stop();
    network.join();
}

}  // namespace
