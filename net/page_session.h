// One browser's WebSocket on /live, a viewer of the hub from its handshake
// on: it joins the hub and its page room, writes what the hub hands it (one
// write of the hub in flight, a status token perhaps before it) and takes
// whatever the page sends as the end of the page.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "hub/viewer_hub.h"
#include "net/page_room.h"

class PageSession final : public PageParticipant, public std::enable_shared_from_this<PageSession> {
public:
    PageSession(boost::beast::tcp_stream stream, std::shared_ptr<PageRoom> room, std::string address);

    // waiting counts the connection until its handshake has ended.
    void accept(boost::beast::http::request<boost::beast::http::string_body> request, TallySlot waiting);

    // The hub's outlet: one write of the hub in flight, reported with
    // ViewerHub::written. A status token may go before it.
    void send(std::string bytes) { queue(std::move(bytes), true); }

    // The status token, unless it is the one the page has; one waiting at a
    // time, the latest.
    void send_status(const std::string& token) override;

    // The hub has dropped this viewer: no more calls reach it.
    void dropped_by_hub();

private:
    struct Outgoing {
        std::string bytes;
        bool from_hub = false;
    };

    void on_accepted(boost::beast::error_code ec);
    void queue(std::string bytes, bool from_hub);
    void write_next();
    void read_next();
    void on_read(boost::beast::error_code ec);
    void on_written(boost::beast::error_code ec, std::size_t sent);
    void leave_hub();
    void close_connection();

    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    std::shared_ptr<PageRoom> room_;
    std::string address_;
    TallySlot waiting_;
    ViewerId id_ = 0;
    bool in_hub_ = false;
    Outgoing writing_;  // the write in flight
    bool writing_now_ = false;
    std::deque<Outgoing> outbox_;  // at most one write of the hub, and one status token
    std::string status_;           // the status token last queued
    boost::beast::flat_buffer incoming_;
};
