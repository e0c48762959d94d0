#include <gtest/gtest.h>

#include <string>

#include "web/web_routes.h"

namespace {

struct RouteCase {
    const char* method;
    const char* target;
    bool upgrade;
    bool with_picture;
    WebAnswer answer;
    unsigned status;
    const char* content_type;
};

const RouteCase kRoutes[] = {
    {"GET", "/", false, true, WebAnswer::file, 200, "text/html; charset=utf-8"},
    {"HEAD", "/", false, true, WebAnswer::file, 200, "text/html; charset=utf-8"},
    {"GET", "/?from=lab", false, true, WebAnswer::file, 200, "text/html; charset=utf-8"},
    {"GET", "/viewer.js", false, true, WebAnswer::file, 200, "text/javascript; charset=utf-8"},
    {"GET", "/mqtt.min.js", false, true, WebAnswer::not_found, 404, "text/plain; charset=utf-8"},  // without --mqtt-web
    {"GET", "/background.png", false, true, WebAnswer::file, 200, "image/png"},
    {"GET", "/background.png", false, false, WebAnswer::not_found, 404, "text/plain; charset=utf-8"},
    {"GET", "/live", true, true, WebAnswer::open_live, 101, ""},
    {"GET", "/live", false, true, WebAnswer::needs_upgrade, 426, "text/plain; charset=utf-8"},
    {"GET", "/live/", true, true, WebAnswer::not_found, 404, "text/plain; charset=utf-8"},
    {"POST", "/live", true, true, WebAnswer::bad_method, 405, "text/plain; charset=utf-8"},
    {"POST", "/", false, true, WebAnswer::bad_method, 405, "text/plain; charset=utf-8"},
    {"DELETE", "/background.png", false, true, WebAnswer::bad_method, 405, "text/plain; charset=utf-8"},
    {"get", "/", false, true, WebAnswer::bad_method, 405, "text/plain; charset=utf-8"},
    // Nothing that looks like a file name reaches a file.
    {"GET", "/index.html", false, true, WebAnswer::not_found, 404, "text/plain; charset=utf-8"},
    {"GET", "/background2.png", false, true, WebAnswer::not_found, 404, "text/plain; charset=utf-8"},
    {"GET", "/../assets/background2.png", false, true, WebAnswer::not_found, 404, "text/plain; charset=utf-8"},
    {"GET", "/%2e%2e/etc/passwd", false, true, WebAnswer::not_found, 404, "text/plain; charset=utf-8"},
    {"GET", "//viewer.js", false, true, WebAnswer::not_found, 404, "text/plain; charset=utf-8"},
    {"GET", "/viewer.js/", false, true, WebAnswer::not_found, 404, "text/plain; charset=utf-8"},
    {"GET", "http://host/", false, true, WebAnswer::not_found, 404, "text/plain; charset=utf-8"},
    {"GET", "", false, true, WebAnswer::not_found, 404, "text/plain; charset=utf-8"},
};

TEST(WebRoutes, EachRouteAndEverythingElse) {
    const std::string picture = "\x89PNG picture bytes";
    for (const RouteCase& c : kRoutes) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        const WebReply reply = answer_request(c.method, c.target, c.upgrade, c.with_picture ? picture : "");
        EXPECT_EQ(reply.answer, c.answer);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.content_type, c.content_type);
        if (c.answer == WebAnswer::file) {
            EXPECT_FALSE(reply.body.empty());
        }
    }
}

TEST(WebRoutes, ServesTheEmbeddedFilesAndThePictureAsGiven) {
    const std::string picture("\x89PNG\r\n\x1a\n\0\1\2", 11);
    EXPECT_EQ(answer_request("GET", "/background.png", false, picture).body, picture);
    EXPECT_EQ(answer_request("GET", "/", false, picture).body, embedded_page_file("index.html"));
    EXPECT_EQ(answer_request("GET", "/viewer.js", false, picture).body, embedded_page_file("viewer.js"));
}

TEST(WebRoutes, ThePageLoadsOnlyItsOwnScriptAndStaysSmall) {
    const std::string_view page = embedded_page_file("index.html");
    const std::string_view script = embedded_page_file("viewer.js");
    EXPECT_NE(page.find("<script src=\"/viewer.js\"></script>"), std::string_view::npos);
    EXPECT_NE(script.find("'/live'"), std::string_view::npos);
    for (std::string_view text : {page, script}) {
        EXPECT_EQ(text.find("http://"), std::string_view::npos);  // no CDN, no fonts
        EXPECT_EQ(text.find("https://"), std::string_view::npos);
    }
    EXPECT_LT(page.size() + script.size(), 100u * 1024u);
    EXPECT_TRUE(embedded_page_file("web_routes.cpp").empty());
    EXPECT_TRUE(embedded_page_file("").empty());
}

}  // namespace

namespace {

TEST(WebRoutes, TheBrokerAPageMayReachIsAPlainWebSocketUrl) {
    for (const char* good : {"ws://127.0.0.1:9001/",
                             "ws://broker.campus.example:8080/mqtt",
                             "wss://hall/",
                             "ws://[::1]:9001/",
                             "ws://broker"})
        EXPECT_TRUE(is_page_broker_url(good)) << good;
    for (const char* bad : {"",
                            "ws://",
                            "http://broker:9001/",
                            "ws://broker:/",
                            "ws://broker:9001x/",
                            "ws://bro ker/",
                            "ws://broker/;script-src *",
                            "ws://broker/'self'",
                            "ws://broker/?a=b",
                            "ws://user@broker/",
                            "ws://[::1/",
                            "ws://broker:123456/",
                            "ws://*"})
        EXPECT_FALSE(is_page_broker_url(bad)) << bad;
    EXPECT_FALSE(is_page_broker_url("ws://b/" + std::string(300, 'a')));
    // The broker's client is served by the server, as the page's own script.
    const WebReply client = answer_request("GET", "/mqtt.min.js?x", false, {}, true);
    EXPECT_EQ(client.status, 200u);
    EXPECT_EQ(client.content_type, "text/javascript; charset=utf-8");
    EXPECT_EQ(client.body, embedded_page_file("mqtt.min.js"));
    EXPECT_GT(embedded_page_file("mqtt.min.js").size(), 100u * 1024u);
}

}  // namespace
