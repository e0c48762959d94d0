/*
 * Chooses the reply to an HTTP request by comparing the path with fixed names, and loads a file
 * into memory for the caller; the method is checked before any path.
 */
#include "web/web_routes.h"

#include <fstream>
#include <iterator>

namespace {

WebReply text_reply(WebAnswer answer, unsigned status, std::string_view text) {
    return {answer, status, "text/plain; charset=utf-8", text};
}

WebReply file_reply(std::string_view content_type, std::string_view body) {
    return {WebAnswer::file, 200, content_type, body};
}

}  // namespace

WebReply answer_request(std::string_view method, std::string_view target, bool websocket_upgrade,
                        std::string_view background_png) {
    // Without a ? find gives npos, and substr then keeps the whole target.
    const std::string_view path = target.substr(0, target.find('?'));
    const bool get = method == "GET";
    if (!get && method != "HEAD") return text_reply(WebAnswer::bad_method, 405, "Method not allowed\n");
    if (path == kLivePath) {
        // A HEAD request cannot open the WebSocket, even with upgrade headers; it gets the 426
        // below.
        if (get && websocket_upgrade) return {WebAnswer::open_live, 101, {}, {}};
        return text_reply(WebAnswer::needs_upgrade, 426, "This is the WebSocket of the live view\n");
    }
    if (path == "/") return file_reply("text/html; charset=utf-8", embedded_page_file("index.html"));
    if (path == "/viewer.js") return file_reply("text/javascript; charset=utf-8", embedded_page_file("viewer.js"));
    if (path == "/background.png" && !background_png.empty()) return file_reply("image/png", background_png);
    return text_reply(WebAnswer::not_found, 404, "Not found\n");
}

// An unreadable file and an empty one give the same result, which answer_request treats as no
// picture and answers with 404.
std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
