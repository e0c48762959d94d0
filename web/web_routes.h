// What the web view answers to one HTTP request: a fixed table of routes, the
// page, its style and its scripts embedded in the program, the arm's measures
// the page draws with, the background picture read once at start-up, and the
// WebSocket on /live. No part of a URL is ever used as a file name.
#pragma once

#include <string>
#include <string_view>

// The path of the WebSocket that carries the viewer stream.
constexpr std::string_view kLivePath = "/live";

// The bytes of a file of web/page/ built into the program ("index.html",
// "viewer.js", ...); empty for any other name.
std::string_view embedded_page_file(std::string_view name);

enum class WebAnswer {
    file,          // 200 with body and content_type
    open_live,     // a WebSocket upgrade on /live: hand the connection to the viewer stream
    not_found,     // 404
    bad_method,    // 405, with "Allow: GET, HEAD"
    needs_upgrade  // 426: /live asked for without a WebSocket upgrade
};

struct WebReply {
    WebAnswer answer = WebAnswer::not_found;
    unsigned status = 404;
    std::string_view content_type;  // of the body, for every answer
    std::string_view body;          // a file, or a short text saying what went wrong
};

// The reply to method and target (the request line's path, a query string
// allowed and ignored). GET and HEAD are the only methods; a route that is
// absent (no background picture) is not found. background_png must outlive
// the reply. /mqtt.min.js, the MQTT client of a page that watches through a
// broker, is there only with broker_client (tintlimb-server --mqtt-web).
WebReply answer_request(std::string_view method, std::string_view target, bool websocket_upgrade,
                        std::string_view background_png, bool broker_client = false);

// /arm.json: the measures the page computes and draws the arm with, taken
// from the arm itself so that its picture is the desktop's to the pixel:
// {"pi":...,"window_origin":[X,Y],"link_lengths":[4],"start_angles":[4]},
// the pi of the kinematics, the window point of the world origin, the base
// offset and the three links' lengths, and the pose before any message.
// Every number is written with 17 significant digits, so it reads back as
// the very same double.
std::string_view arm_measures_json();

// The Content-Security-Policy of every answer: the page's scripts, style and
// pictures from this server only, and connections to this server and to
// page_broker (empty: none), the broker a page may watch through.
std::string page_security_policy(std::string_view page_broker);

// The whole file at path, or an empty string when it cannot be read.
std::string read_whole_file(const std::string& path);

// Whether url can name the broker's WebSocket listener that pages watch
// through (tintlimb-server --mqtt-web): "ws://" or "wss://", a host of
// letters, digits, '-', '.' (or an IPv6 address in brackets), an optional
// port, and an optional path of letters, digits, '/', '-', '_' and '.'.
// Nothing else, so that it stands safely in a header and a page's address.
bool is_page_broker_url(std::string_view url);
