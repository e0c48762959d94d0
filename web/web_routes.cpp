/*
 * Decides the answer to an HTTP request without doing any network work: it matches method and path
 * against fixed routes and returns views of bytes kept elsewhere, which the caller then sends. It
 * also builds the arm's JSON once, composes the security policy, and checks broker URLs. The
 * policy inserts the broker's text unchanged, so the URL check has to come before it.
 */
#include "web/web_routes.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include "arm/arm.h"
#include "arm/canvas_point.h"
#include "arm/matrix.h"

namespace {

constexpr std::string_view kScript = "text/javascript; charset=utf-8";

// The files of the page, each at its own path; index.html loads the rest.
struct PageFile {
    std::string_view path;
    // The key for embedded_page_file, which differs from the path for "/".
    std::string_view name;
    std::string_view content_type;
};

// Routes that are there unconditionally; those that depend on a setting or are computed are
// handled in answer_request.
constexpr PageFile kPageFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/viewer.css", "viewer.css", "text/css; charset=utf-8"},
    {"/arm_geometry.js", "arm_geometry.js", kScript},
    {"/stream_reader.js", "stream_reader.js", kScript},
    {"/drawing.js", "drawing.js", kScript},
    {"/broker.js", "broker.js", kScript},
    {"/viewer.js", "viewer.js", kScript},
};

// 17 significant digits: enough for any double to read back unchanged, and
// in the C locale's form whatever locale the program runs in.
std::string json_number(double value) {
    // The longest result has 24 characters: a sign, 17 digits, a point and an exponent such as
    // e-308. For example, 0.1 becomes 0.10000000000000001. The value must be finite, as JSON has
    // no infinity or NaN.
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    // to_chars writes no terminating zero, so the end comes from ptr.
    return std::string(text, written.ptr);
}

std::string make_arm_measures_json() {
    const Arm arm = make_start_arm();
    std::string lengths;
    std::string angles;
    for (const Link& link : arm.links) {
        // Both lists grow together, so the state of one decides the comma for both.
        const char* comma = lengths.empty() ? "" : ",";
        lengths += comma + json_number(link.params.length);
        angles += comma + json_number(link.params.angle);
    }
    return "{\"pi\":" + json_number(kPi) + ",\"window_origin\":[" + std::to_string(kJointWindowX) + "," +
           std::to_string(kJointWindowY) + "],\"link_lengths\":[" + lengths + "],\"start_angles\":[" + angles + "]}\n";
}

// The reply keeps only a view, so text must outlive it; the callers pass literals.
WebReply text_reply(WebAnswer answer, unsigned status, std::string_view text) {
    return {answer, status, "text/plain; charset=utf-8", text};
}

WebReply file_reply(std::string_view content_type, std::string_view body) {
    return {WebAnswer::file, 200, content_type, body};
}

}  // namespace

WebReply answer_request(std::string_view method, std::string_view target, bool websocket_upgrade,
                        std::string_view background_png, bool broker_client) {
    // "/viewer.js?v=2" becomes "/viewer.js"; without a '?', find gives npos and the whole target
    // stays.
    const std::string_view path = target.substr(0, target.find('?'));
    const bool get = method == "GET";
    // Checked before the path, so another method gets 405 even on an unknown path. HEAD gets the
    // same reply as GET, body included; leaving the body out is up to the sender.
    if (!get && method != "HEAD") return text_reply(WebAnswer::bad_method, 405, "Method not allowed\n");
    if (path == kLivePath) {
        // A HEAD cannot open the WebSocket, even with upgrade headers. The body is empty because
        // the handshake writes its own response.
        if (get && websocket_upgrade) return {WebAnswer::open_live, 101, {}, {}};
        return text_reply(WebAnswer::needs_upgrade, 426, "This is the WebSocket of the live view\n");
    }
    for (const PageFile& file : kPageFiles)
        if (path == file.path) return file_reply(file.content_type, embedded_page_file(file.name));
    if (path == "/arm.json") return file_reply("application/json", arm_measures_json());
    if (path == "/mqtt.min.js" && broker_client) return file_reply(kScript, embedded_page_file("mqtt.min.js"));
    if (path == "/background.png" && !background_png.empty()) return file_reply("image/png", background_png);
    return text_reply(WebAnswer::not_found, 404, "Not found\n");
}

std::string_view arm_measures_json() {
    // Built on the first call and kept, so the views handed out stay valid; the language makes
    // this initialization safe across threads.
    static const std::string json = make_arm_measures_json();
    return json;
}

std::string page_security_policy(std::string_view page_broker) {
    // The space separates the broker from 'self' in connect-src. A ';' in page_broker would start
    // another directive.
    const std::string broker = page_broker.empty() ? std::string() : " " + std::string(page_broker);
    return "default-src 'none'; script-src 'self'; img-src 'self' data:; connect-src 'self'" + broker +
           "; style-src 'self'";
}

bool is_page_broker_url(std::string_view url) {
    std::string_view rest;
    if (url.substr(0, 5) == "ws://")
        rest = url.substr(5);
    else if (url.substr(0, 6) == "wss://")
        rest = url.substr(6);
    else
        return false;
    auto is_alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    std::size_t i = 0;
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        // Refuses a missing bracket and the empty "[]". Inside, only the characters are checked,
        // not the form of the address.
        if (close == std::string_view::npos || close == 1) return false;
        for (i = 1; i < close; ++i)
            if (!(is_alnum(rest[i]) || rest[i] == ':' || rest[i] == '.')) return false;
        i = close + 1;
    } else {
        while (i < rest.size() && (is_alnum(rest[i]) || rest[i] == '-' || rest[i] == '.')) ++i;
        if (i == 0) return false;
    }
    if (i < rest.size() && rest[i] == ':') {
        const std::size_t digits = ++i;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
        // One to five digits, judged by length and not by value: in "h:1883/ws" they run from
        // index 2 to 6, which makes 4.
        if (i == digits || i - digits > 5) return false;
    }
    // After host and port comes a path or the end, so "[::1]x" is refused.
    if (i < rest.size() && rest[i] != '/') return false;
    for (; i < rest.size(); ++i) {
        const char c = rest[i];
        if (!(is_alnum(c) || c == '/' || c == '-' || c == '_' || c == '.')) return false;
    }
    // At most 255 bytes, counted without the scheme.
    return rest.size() < 256;
}

std::string read_whole_file(const std::string& path) {
    // Binary mode, so that picture bytes are not altered as line ends on platforms that translate
    // them.
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
