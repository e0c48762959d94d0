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
                        std::string_view background_png, bool broker_client) {
    const std::string_view path = target.substr(0, target.find('?'));
    const bool get = method == "GET";
    if (!get && method != "HEAD") return text_reply(WebAnswer::bad_method, 405, "Method not allowed\n");
    if (path == kLivePath) {
        if (get && websocket_upgrade) return {WebAnswer::open_live, 101, {}, {}};
        return text_reply(WebAnswer::needs_upgrade, 426, "This is the WebSocket of the live view\n");
    }
    if (path == "/") return file_reply("text/html; charset=utf-8", embedded_page_file("index.html"));
    if (path == "/viewer.js") return file_reply("text/javascript; charset=utf-8", embedded_page_file("viewer.js"));
    if (path == "/mqtt.min.js" && broker_client)
        return file_reply("text/javascript; charset=utf-8", embedded_page_file("mqtt.min.js"));
    if (path == "/background.png" && !background_png.empty()) return file_reply("image/png", background_png);
    return text_reply(WebAnswer::not_found, 404, "Not found\n");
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
        if (i == digits || i - digits > 5) return false;
    }
    if (i < rest.size() && rest[i] != '/') return false;
    for (; i < rest.size(); ++i) {
        const char c = rest[i];
        if (!(is_alnum(c) || c == '/' || c == '-' || c == '_' || c == '.')) return false;
    }
    return rest.size() < 256;
}

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
