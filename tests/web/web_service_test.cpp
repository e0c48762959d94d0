/*
 * Runs the web service and a hub on a loopback port and checks them from outside: plain HTTP
 * requests over TCP, and WebSocket pages that read the viewer stream. The fixture runs one
 * io_context on a second thread; the test thread reaches the hub and the console by posting work
 * there and waiting for its result. A test of the fixture therefore calls start() first, then
 * opens connections or pages. A page's handshake can end before the hub has counted the page, so
 * tests wait for the count or for stream bytes before they rely on it.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "hub/viewer_hub.h"
#include "web/web_routes.h"
#include "web/web_service.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// The length is spelled out because this is data, not text: 8 signature bytes and 13 of filler
// make 21.
const std::string kPicture("\x89PNG\r\n\x1a\n-the-picture-", 21);

// A blocking read on this socket gives up after two seconds, so that a test
// that waits for bytes which never come fails instead of hanging.
void limit_blocking_reads(tcp::socket& socket) {
    timeval limit{2, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// The service on 127.0.0.1 (a free port) with a hub, run on a thread of its
// own as the server's network thread runs it; the test talks to it over TCP
// and reaches the hub only through that thread.
class WebServiceTest : public ::testing::Test {
protected:
    // The hub must exist before the links, which hold a reference to it, and the service is set up
    // before the thread runs, so nothing here needs on_io.
    void start(const HubSettings& settings = {}, const std::string& picture = kPicture) {
        hub_ = std::make_unique<ViewerHub>(settings, console_);
        WebServiceLinks links{*hub_, [this] { return ticks(); }, [this] { hub_->service(ticks()); }, console_};
        port_ = start_web_service(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), links, picture);
        // A failure returns before the thread exists; TearDown then finds nothing to join.
        ASSERT_NE(port_, 0);
        thread_ = std::thread([this] { io_.run(); });
    }

    void TearDown() override {
        if (!thread_.joinable()) return;
        // The hub goes on the network thread, because destroying its outlets shuts the pages'
        // sockets, which that thread works with.
        on_io([this] { hub_.reset(); });
        work_.reset();
        // Dropping the work guard is not enough to end run(): the accept loop and the status timer
        // still have work pending.
        io_.stop();
        thread_.join();
    }

    // Milliseconds since the fixture was built, cut to 32 bits, so the value wraps after about
    // 49.7 days. The hub's clock and the explicit service() calls share this one time base.
    uint32_t ticks() const {
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began_).count());
    }

    // Runs work on the network thread and hands back its result, or rethrows its exception through
    // the future. It needs start() to have succeeded, and would wait forever if called from the
    // network thread itself.
    template <class Work>
    auto on_io(Work work) -> decltype(work()) {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        // The task stays in this frame and is posted by reference, since a packaged_task cannot be
        // copied; get() below waits for its result.
        asio::post(io_, [&task] { task(); });
        return result.get();
    }

    // Publishing and servicing go in one posted piece of work, so no other handler runs between
    // them. The references captured stay valid because on_io waits.
    void publish(std::string exact, std::vector<CanvasPoint> dots) {
        on_io([&] {
            hub_->publish(HubState{exact, exact, dots});
            hub_->service(ticks());
        });
    }

    std::size_t viewers() {
        return on_io([this] { return hub_->viewer_count(); });
    }

    // The hub's count once it has settled at count (a page's handshake ends on
    // its side before the server has handled it), or whatever it is after 5 s.
    std::size_t viewers_settled_at(std::size_t count) {
        // 500 waits of 10 ms make the 5 seconds. Each look goes through on_io, so the server's
        // handlers get their turn in between.
        for (int tries = 0; tries < 500 && viewers() != count; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return viewers();
    }

    // client_io_ is not run by any thread: the client side uses blocking calls only.
    tcp::socket connect() {
        tcp::socket socket(client_io_);
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
        limit_blocking_reads(socket);
        return socket;
    }

    // Sends raw bytes and reads one response; the status code, or 0 when the
    // server closed the connection without answering.
    unsigned exchange(tcp::socket& socket, const std::string& request,
                      http::response<http::string_body>* whole = nullptr) {
        // An empty request sends nothing, which turns the call into a plain wait for a response or
        // for the end of the connection.
        asio::write(socket, asio::buffer(request));
        // The buffer lives for one call, so bytes read beyond this response would be lost. Callers
        // read one answer before sending the next request.
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        beast::error_code ec;
        http::read(socket, buffer, response, ec);
        // Any read error gives 0, and whole is then left as it was.
        if (ec) return 0;
        if (whole) *whole = response;
        return response.result_int();
    }

    // The browser's end of /live. Its readers take whole messages from the same stream, so what
    // one of them reads is gone for the next.
    struct Page {
        explicit Page(tcp::socket socket) : ws(std::move(socket)) {}
        websocket::stream<tcp::socket> ws;

        // The status tokens the page was sent, in a message each.
        std::vector<std::string> statuses;

        // Reads messages until they hold at least count bytes of the stream;
        // each must be text made of whole tokens. Status tokens are kept apart.
        std::string read_bytes(std::size_t count) {
            // Messages are not split, so the result can be longer than count; comparing it with
            // the exact text then shows the surplus.
            std::string got;
            while (got.size() < count) {
                beast::flat_buffer buffer;
                beast::error_code ec;
                ws.read(buffer, ec);
                if (ec) {
                    ADD_FAILURE() << "page read failed after " << got << ": " << ec.message();
                    break;
                }
                EXPECT_TRUE(ws.got_text());
                const std::string message = beast::buffers_to_string(buffer.data());
                EXPECT_EQ(message.back(), ' ') << message;
                if (message.rfind("%status:", 0) == 0) {
                    // The first space must be the last byte: "%status:0,1, " has 13 bytes and its
                    // space at index 12, so the message holds one token and no stream bytes.
                    EXPECT_EQ(message.find(' '), message.size() - 1) << message;
                    statuses.push_back(message);
                    continue;
                }
                got += message;
            }
            return got;
        }

        // The next status token, past any stream bytes; "" when none comes.
        std::string next_status() {
            // Tokens that read_bytes has already set aside do not count; only one that arrives
            // from here on ends the loop.
            const std::size_t had = statuses.size();
            while (statuses.size() == had) {
                beast::flat_buffer buffer;
                beast::error_code ec;
                ws.read(buffer, ec);
                if (ec) return "";
                const std::string message = beast::buffers_to_string(buffer.data());
                if (message.rfind("%status:", 0) == 0) statuses.push_back(message);
            }
            return statuses.back();
        }

        // True when the server ends the connection (a close frame or the TCP end).
        bool closed_by_server() {
            while (true) {
                beast::flat_buffer buffer;
                beast::error_code ec;
                ws.read(buffer, ec);
                // Status tokens may still be on their way when the server closes, so they are
                // skipped. A stream message is not skipped and gives false.
                if (!ec && beast::buffers_to_string(buffer.data()).rfind("%status:", 0) == 0) continue;
                // These two errors say only that no bytes were ready, which is no proof of an
                // ending.
                return ec && ec != asio::error::would_block && ec != asio::error::try_again;
            }
        }
    };

    // The handshake can return before the server's side has joined the hub, so the page may not be
    // counted yet.
    std::unique_ptr<Page> open_page() {
        auto page = std::make_unique<Page>(connect());
        page->ws.handshake("127.0.0.1:" + std::to_string(port_), "/live");
        return page;
    }

    // The service prints from the network thread, so the text is read there too.
    std::string console_text() {
        return on_io([this] { return console_.text(); });
    }

    asio::io_context io_;  // outlives the hub, whose outlets hold its sockets
    // Keeps run() from returning if the service should have nothing pending.
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    // Declared ahead of hub_, so it is destroyed after it.
    CapturedConsole console_;
    std::unique_ptr<ViewerHub> hub_;
    std::thread thread_;
    unsigned short port_ = 0;
    std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
    asio::io_context client_io_;
};

// Listening on every address names an address one can type, never [::].
TEST(WebServiceLine, EveryAddressIsAnnouncedAsThisMachinesOwn) {
    // The unspecified address of IPv6 and of IPv4; both must be shown as the IPv4 loopback.
    for (const char* any : {"::", "0.0.0.0"}) {
        asio::io_context io;
        CapturedConsole console;
        ViewerHub hub(HubSettings{}, console);
        WebServiceLinks links{hub, [] { return 0u; }, [] {}, console};
        const unsigned short port =
            start_web_service(io, tcp::endpoint(asio::ip::make_address(any), 0), links, kPicture);
        ASSERT_NE(port, 0) << any;
        // The io_context is not run here: the line is printed before start_web_service returns.
        EXPECT_EQ(console.text(), "Web view on http://127.0.0.1:" + std::to_string(port) + "/\n") << any;
    }
}

TEST_F(WebServiceTest, AnswersTheFixedRoutesOnOneKeptConnection) {
    start();
    tcp::socket socket = connect();
    http::response<http::string_body> response;
    EXPECT_EQ(exchange(socket, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", &response), 200u);
    EXPECT_EQ(response.body(), embedded_page_file("index.html"));
    EXPECT_EQ(response[http::field::content_type], "text/html; charset=utf-8");
    EXPECT_EQ(exchange(socket, "GET /viewer.js HTTP/1.1\r\nHost: x\r\n\r\n", &response), 200u);
    EXPECT_EQ(response.body(), embedded_page_file("viewer.js"));
    EXPECT_EQ(exchange(socket, "GET /background.png HTTP/1.1\r\nHost: x\r\n\r\n", &response), 200u);
    EXPECT_EQ(response.body(), kPicture);
    // The target is compared with the routes and nothing else, so a path that may exist on disk is
    // still not found.
    EXPECT_EQ(exchange(socket, "GET /etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n"), 404u);
    // A GET of the live path without the upgrade headers; the 404 before it left the connection
    // open.
    EXPECT_EQ(exchange(socket, "GET /live HTTP/1.1\r\nHost: x\r\n\r\n"), 426u);
}

// The answer is read raw, because a response parser that does not know of the HEAD would wait for
// the 21 bytes that Content-Length announces.
TEST_F(WebServiceTest, HeadAnswersTheLengthWithoutTheBody) {
    start();
    tcp::socket socket = connect();
    asio::write(socket,
                asio::buffer(std::string("HEAD /background.png HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")));
    std::string raw;
    beast::error_code ec;
    char chunk[4096];
    // "Connection: close" in the request makes the server end the connection, and the loop stops
    // at that error after keeping what came before.
    for (std::size_t n; (n = socket.read_some(asio::buffer(chunk), ec)) > 0 || !ec;) raw.append(chunk, n);
    EXPECT_NE(raw.find("HTTP/1.1 200 OK\r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("Content-Length: " + std::to_string(kPicture.size()) + "\r\n"), std::string::npos) << raw;
    EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), "");
}

// The arm's measures come with the headers of every file of the page.
TEST_F(WebServiceTest, TheArmsMeasuresComeWithThePagesHeaders) {
    start();
    tcp::socket socket = connect();
    http::response<http::string_body> page;
    http::response<http::string_body> measures;
    EXPECT_EQ(exchange(socket, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", &page), 200u);
    EXPECT_EQ(exchange(socket, "GET /arm.json HTTP/1.1\r\nHost: x\r\n\r\n", &measures), 200u);
    EXPECT_EQ(measures.body(), arm_measures_json());
    EXPECT_EQ(measures[http::field::content_type], "application/json");
    // start() names no broker, so the policy is the one for an empty broker.
    EXPECT_EQ(measures["Content-Security-Policy"], page_security_policy(""));
    for (const char* field : {"Content-Security-Policy", "X-Content-Type-Options", "Cache-Control", "Server"}) {
        SCOPED_TRACE(field);
        // Without this, a header absent from both answers would compare as equal.
        EXPECT_FALSE(page[field].empty());
        EXPECT_EQ(measures[field], page[field]);
    }
}

TEST_F(WebServiceTest, OtherMethodsAre405AndNoPictureIs404) {
    // An empty picture takes the /background.png route away, which the last request checks.
    start(HubSettings{}, "");
    for (const char* request : {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc",
                                "PUT /background.png HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
                                "DELETE /live HTTP/1.1\r\nHost: x\r\n\r\n",
                                "OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n"}) {
        SCOPED_TRACE(request);
        // A new connection for each request, since the service closes after a 405. The method is
        // judged before the path, so /live gives 405 here, not 426, and "*" is not a 404.
        tcp::socket socket = connect();
        http::response<http::string_body> response;
        EXPECT_EQ(exchange(socket, request, &response), 405u);
        EXPECT_EQ(response[http::field::allow], "GET, HEAD");
    }
    tcp::socket socket = connect();
    EXPECT_EQ(exchange(socket, "GET /background.png HTTP/1.1\r\nHost: x\r\n\r\n"), 404u);
}

TEST_F(WebServiceTest, AnOversizeRequestClosesOnlyItsConnection) {
    start();
    // Opened before the oversize requests and used again after them, to show that they cost other
    // connections nothing.
    tcp::socket kept = connect();
    ASSERT_EQ(exchange(kept, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"), 200u);

    // The near side of the limit: 7 KiB of padding still passes, while 9 KiB in the first case
    // below does not.
    const std::string fits = "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(7 * 1024, 'a') + "\r\n\r\n";
    tcp::socket near = connect();
    EXPECT_EQ(exchange(near, fits), 200u);

    struct Oversize {
        const char* what;
        std::string request;
    };
    // Each case breaks the parser in another way. The last string gives its length because it
    // holds zero bytes, at which a plain literal would be cut.
    const Oversize cases[] = {
        {"one long header", "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(9 * 1024, 'a') + "\r\n\r\n"},
        {"many headers",
         "GET / HTTP/1.1\r\nHost: x\r\n" +
             [] {
                 std::string many;
                 // No line is longer than 10 bytes, but together they are 10 * 8 + 90 * 9 + 900 *
                 // 10 = 9890, so it is the sum that goes over.
                 for (int i = 0; i < 1000; ++i) many += "X-" + std::to_string(i) + ": b\r\n";
                 return many;
             }() +
             "\r\n"},
        {"a long target", "GET /" + std::string(10 * 1024, 'c') + " HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"a body", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'd')},
        {"not HTTP", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + std::string(100, 'e')},
    };
    for (const Oversize& c : cases) {
        SCOPED_TRACE(c.what);
        tcp::socket socket = connect();
        beast::error_code ec;
        asio::write(socket, asio::buffer(c.request), ec);  // may fail once the server has closed
        EXPECT_EQ(exchange(socket, ""), 0u);
    }
    EXPECT_EQ(exchange(kept, "GET /viewer.js HTTP/1.1\r\nHost: x\r\n\r\n"), 200u);
}

TEST_F(WebServiceTest, APageGetsTheCatchUpThenEveryLiveState) {
    start();
    publish("0 91 0 0 1 ", {{470, 140}});
    publish("0 92 0 0 1 ", {{465, 141}, {460, 142}});

    auto page = open_page();
    // The catch-up holds the dots of both publishes but only the latest state: 3 * 9 bytes of dots
    // and 11 of state, with "0 91" gone.
    const std::string catch_up = "@470,140 @465,141 @460,142 0 92 0 0 1 ";
    // Reading this first proves that the page has joined; otherwise the next state could reach it
    // as part of the catch-up.
    EXPECT_EQ(page->read_bytes(catch_up.size()), catch_up);

    publish("0 93.5 0 0 1 ", {{455, 143}});
    // Live, the state comes before its new dots, the reverse of the catch-up's order.
    const std::string live = "0 93.5 0 0 1 @455,143 ";
    EXPECT_EQ(page->read_bytes(live.size()), live);

    // A second page that joins now sees the whole picture as well.
    auto late = open_page();
    const std::string whole = "@470,140 @465,141 @460,142 @455,143 0 93.5 0 0 1 ";
    EXPECT_EQ(late->read_bytes(whole.size()), whole);
    EXPECT_EQ(viewers_settled_at(2), 2u);
    EXPECT_NE(console_text().find("Viewer 127.0.0.1:"), std::string::npos);
}

TEST_F(WebServiceTest, PagesAreToldTheViewersAndTheControllerWhenTheyChange) {
    start();
    // The controller's address is global to the process, so it is cleared here and again below,
    // lest one test's value show in another.
    note_controller_for_pages("");
    auto first = open_page();
    // No desktop viewer, one browser, and an empty controller address.
    EXPECT_EQ(first->next_status(), "%status:0,1, ");

    auto second = open_page();
    note_controller_for_pages("[::1]:4000");
    // The second page counted, and the controller, at one look of the service or two.
    std::string seen = first->next_status();
    if (seen == "%status:0,2, ") seen = first->next_status();
    EXPECT_EQ(seen, "%status:0,2,[::1]:4000 ");
    // The second page's first token may have been made before or after the controller was noted,
    // so only its first 12 characters, up to the counts, are compared.
    EXPECT_EQ(second->next_status().substr(0, 12), "%status:0,2,");
    note_controller_for_pages("");

    // Three desktop viewers and one browser; the space and the newline are dropped from the
    // address, which keeps the token whole.
    EXPECT_EQ(page_status_token(ViewerCounts{3, 1}, "a b\n"), "%status:3,1,ab ");
}

TEST_F(WebServiceTest, APageThatSendsAnythingIsClosedAndTheOthersGoOn) {
    start();
    struct Sent {
        const char* what;
        std::string message;
        const char* console;
    };
    const Sent cases[] = {
        {"a short message", "0 0 0 0 1 ", "a page may not send anything"},
        {"an oversize message", std::string(300, 'x'), "sent a message of more than 256 bytes"},
        {"an oversize binary message", std::string(70000, '\0'), "sent a message of more than 256 bytes"},
    };
    auto watcher = open_page();
    for (const Sent& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = open_page();
        // The watcher and this page: it must have joined before it speaks, so that the hub is
        // there to refuse it.
        EXPECT_EQ(viewers_settled_at(2), 2u);
        // Only the case made of zero bytes goes out as a binary message.
        page->ws.binary(c.message[0] == '\0');
        beast::error_code ec;
        // The server may close before the whole message is out, so an error here is no failure.
        page->ws.write(asio::buffer(c.message), ec);
        EXPECT_TRUE(page->closed_by_server());
        EXPECT_EQ(viewers_settled_at(1), 1u);
        EXPECT_NE(console_text().find(c.console), std::string::npos) << console_text();
    }
    publish("0 95 0 0 0 ", {});
    // The watcher was also sent status tokens as pages came and went; read_bytes sets those aside
    // and leaves the 11 stream bytes.
    EXPECT_EQ(watcher->read_bytes(11), "0 95 0 0 0 ");
    EXPECT_EQ(viewers(), 1u);
}

TEST_F(WebServiceTest, PagesCountTowardsTheViewerLimit) {
    HubSettings settings;
    settings.max_viewers = 1;
    start(settings);
    auto first = open_page();
    EXPECT_EQ(viewers_settled_at(1), 1u);
    auto second = open_page();  // the handshake completes, then the hub refuses it
    EXPECT_TRUE(second->closed_by_server());
    EXPECT_NE(console_text().find("refused"), std::string::npos);

    // The socket closes without a WebSocket close frame; the server notices through its failed
    // read.
    first.reset();  // the first page leaves: its place is free again
    // The place must be seen to be free before the third page connects, or that page could be
    // refused too.
    EXPECT_EQ(viewers_settled_at(0), 0u);
    auto third = open_page();
    publish("0 96 0 0 0 ", {});
    // The bytes are the same whether the third page joined before the publish or got the state as
    // its catch-up.
    EXPECT_EQ(third->read_bytes(11), "0 96 0 0 0 ");
}

}  // namespace
