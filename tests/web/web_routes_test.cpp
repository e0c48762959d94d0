/*
 * Calls the web view's routing functions directly with methods, targets and URLs and compares what
 * comes back with fixed expectations. A table covers which requests get a file, an upgrade or an
 * error; later tests compare served bodies with the embedded files and the arm's JSON with the Arm
 * it describes. The last tests tie the page to its security policy: the files it names must come
 * from this server, and a broker URL may have only a form that fits into the policy text. The
 * tests share no changing state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "arm/arm.h"
#include "arm/canvas_point.h"
#include "arm/matrix.h"
#include "web/web_routes.h"

namespace {

// One request and the reply expected for it. Rows in kRoutes are filled in by position, so a field
// added or moved here shifts the meaning of each row.
struct RouteCase {
    const char* method;
    const char* target;
    bool upgrade;
    // False hands over an empty picture, and /background.png is then expected to be a 404 rather
    // than an empty 200.
    bool with_picture;
    WebAnswer answer;
    unsigned status;
    const char* content_type;
};

// Paths match whole and case counts in methods: "/live/" is not "/live", and "get" is a 405. A
// query is dropped before matching, so "/?from=lab" gives the page.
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
        // Adds the method and target to a failure message; without it a failing row could not be
        // told from the others.
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        const WebReply reply = answer_request(c.method, c.target, c.upgrade, c.with_picture ? picture : "");
        EXPECT_EQ(reply.answer, c.answer);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.content_type, c.content_type);
        // Only file answers promise a body here; what an error reply says is left open.
        if (c.answer == WebAnswer::file) {
            EXPECT_FALSE(reply.body.empty());
        }
    }
}

TEST(WebRoutes, ServesTheEmbeddedFilesAndThePictureAsGiven) {
    // The length is given because the bytes contain a zero: built from the bare literal, the
    // string would stop after 8 bytes and the last three would go untested.
    const std::string picture("\x89PNG\r\n\x1a\n\0\1\2", 11);
    EXPECT_EQ(answer_request("GET", "/background.png", false, picture).body, picture);
    // Equality alone would also hold for two empty bodies, since an unknown name yields empty
    // text. The route table's check for a non-empty body rules that out.
    EXPECT_EQ(answer_request("GET", "/", false, picture).body, embedded_page_file("index.html"));
    EXPECT_EQ(answer_request("GET", "/viewer.js", false, picture).body, embedded_page_file("viewer.js"));
}

TEST(WebRoutes, ThePageLoadsOnlyItsOwnScriptAndStaysSmall) {
    const std::string_view page = embedded_page_file("index.html");
    const std::string_view script = embedded_page_file("viewer.js");
    EXPECT_NE(page.find("<script src=\"/viewer.js\"></script>"), std::string_view::npos);
    EXPECT_NE(script.find("'/live'"), std::string_view::npos);
    for (std::string_view text : {page, script}) {
        // The search covers the raw text, so even an address in a comment of the page or script
        // fails the test.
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
    // An accepted URL goes into the policy's connect-src as it stands. There a space separates
    // sources and a semicolon starts a new directive, so neither may occur in it.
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
    // Its form is like the accepted ones with a path; the length, 307 characters, is what gets it
    // refused.
    EXPECT_FALSE(is_page_broker_url("ws://b/" + std::string(300, 'a')));
    // The broker's client is served by the server, as the page's own script.
    const WebReply client = answer_request("GET", "/mqtt.min.js?x", false, {}, true);
    // The fifth argument, true, is what opens this route. The table leaves it out and expects a
    // 404 for the same path.
    EXPECT_EQ(client.status, 200u);
    EXPECT_EQ(client.content_type, "text/javascript; charset=utf-8");
    EXPECT_EQ(client.body, embedded_page_file("mqtt.min.js"));
    // On its own this file is larger than the limit the page and its scripts must stay under, so
    // it cannot be counted among them.
    EXPECT_GT(embedded_page_file("mqtt.min.js").size(), 100u * 1024u);
}

}  // namespace

namespace {

// The numbers of the JSON array after "key": in json, each read as strtod
// reads it; empty when the key is absent.
std::vector<double> json_array(std::string_view json, const std::string& key) {
    const std::string text(json);
    // The key must be written without spaces, as in "key":[, or it counts as absent.
    const std::size_t at = text.find("\"" + key + "\":[");
    if (at == std::string::npos) return {};
    std::vector<double> values;
    // The 4 skips two quotes, the colon and the bracket. For link_lengths that is 12 + 4 = 16
    // characters, which lands on the first number.
    const char* p = text.c_str() + at + key.size() + 4;
    for (;;) {
        char* end = nullptr;
        values.push_back(std::strtod(p, &end));
        // No number was read, as in [] or after a trailing comma. The value just pushed is thrown
        // away with the rest, so a malformed array never comes back half read.
        if (end == p) return {};
        if (*end == ']') return values;
        // Text that breaks off early ends up here too, because c_str() ends in a zero character.
        // For [0,150] the first pass stops at the comma and the second at the bracket, giving both
        // numbers.
        if (*end != ',') return {};
        p = end + 1;
    }
}

TEST(WebRoutes, TheArmsMeasuresAreTheArmsOwnToTheBit) {
    const WebReply reply = answer_request("GET", "/arm.json?again", false, {});
    EXPECT_EQ(reply.answer, WebAnswer::file);
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.content_type, "application/json");
    EXPECT_EQ(reply.body, arm_measures_json());
    EXPECT_EQ(answer_request("HEAD", "/arm.json", false, {}).body, arm_measures_json());

    const std::string json(arm_measures_json());
    std::smatch pi;
    ASSERT_TRUE(std::regex_search(json, pi, std::regex("\"pi\":([-+0-9.eE]+)[,}]"))) << json;
    // This pins the written form, the next line the value: 17 significant digits are enough for a
    // double to read back unchanged.
    EXPECT_EQ(pi[1].str(), "3.1415926500000002");  // 17 significant digits
    EXPECT_EQ(std::strtod(pi[1].str().c_str(), nullptr), kPi);

    EXPECT_EQ(json_array(json, "window_origin"), (std::vector<double>{kJointWindowX, kJointWindowY}));
    // The expected values come from the arm itself, in link order, so a change to its measures
    // needs no edit here but must show up in the JSON.
    const Arm arm = make_start_arm();
    std::vector<double> lengths;
    std::vector<double> angles;
    for (const Link& link : arm.links) {
        lengths.push_back(link.params.length);
        angles.push_back(link.params.angle);
    }
    EXPECT_EQ(json_array(json, "link_lengths"), lengths) << json;
    EXPECT_EQ(json_array(json, "start_angles"), angles) << json;
    EXPECT_EQ(json.front(), '{');
    // The match for pi above has already shown that the text is longer than two characters, so the
    // subtraction cannot wrap.
    EXPECT_EQ(json.substr(json.size() - 2), "}\n");
}

// Every script and style the page names is served, as what it is, from this
// server; nothing it names is missing from the program.
TEST(WebRoutes, EveryFileThePageLoadsIsServed) {
    // A named copy is needed, because the regex iterator below keeps pointing into this string.
    const std::string page(embedded_page_file("index.html"));
    // Group 1 is a script, group 2 a stylesheet. Only tags spelled exactly so, with lower-case
    // letters and underscores in the name, are found; a tag with another attribute would be passed
    // over.
    const std::regex named(
        "<script src=\"(/[a-z_]+\\.js)\"></script>|<link rel=\"stylesheet\" href=\"(/[a-z_]+\\.css)\">");
    std::vector<std::string> scripts;
    std::size_t size = page.size();
    for (std::sregex_iterator it(page.begin(), page.end(), named), end; it != end; ++it) {
        const bool script = (*it)[1].matched;
        const std::string path = script ? (*it)[1].str() : (*it)[2].str();
        SCOPED_TRACE(path);
        const WebReply reply = answer_request("GET", path, false, {});
        EXPECT_EQ(reply.status, 200u);
        EXPECT_EQ(reply.content_type, script ? "text/javascript; charset=utf-8" : "text/css; charset=utf-8");
        EXPECT_FALSE(reply.body.empty());
        // Embedded names have no leading slash: /viewer.js is looked up as viewer.js.
        EXPECT_EQ(reply.body, embedded_page_file(path.substr(1)));
        EXPECT_EQ(reply.body.find("http://"), std::string_view::npos);  // everything from this server
        EXPECT_EQ(reply.body.find("https://"), std::string_view::npos);
        size += reply.body.size();
        if (script) scripts.push_back(path);
    }
    EXPECT_LT(size, 100u * 1024u);
    // Stops the test before back() is called on an empty list, and catches a pattern that matched
    // nothing, with which the loop would have passed unchecked.
    ASSERT_GT(scripts.size(), 1u);
    EXPECT_EQ(scripts.back(), "/viewer.js");  // the one that starts the page, once the others are there
    EXPECT_NE(page.find("<link rel=\"stylesheet\" href=\"/viewer.css\">"), std::string::npos);
    // The policy allows scripts and styles from 'self' only, so a browser would ignore inline
    // ones.
    EXPECT_EQ(page.find("<style"), std::string::npos);  // no inline style, no inline script
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find(" style="), std::string::npos);
}

TEST(WebRoutes, ThePolicyAllowsThisServerAndTheNamedBrokerOnly) {
    // The whole text is compared, so the order and spacing of directives count. Without a broker
    // connect-src stays at 'self'; with one, the URL follows it unchanged, after a space.
    EXPECT_EQ(page_security_policy(""),
              "default-src 'none'; script-src 'self'; img-src 'self' data:; connect-src 'self'; style-src 'self'");
    EXPECT_EQ(page_security_policy("ws://127.0.0.1:9001/"),
              "default-src 'none'; script-src 'self'; img-src 'self' data:; connect-src 'self' ws://127.0.0.1:9001/; "
              "style-src 'self'");
}

}  // namespace
