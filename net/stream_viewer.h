// One TCP viewer on the network thread: reads what the peer sends (its hello,
// or anything that gets it closed) and writes what the hub hands it, one
// write at a time. Everything runs on the thread of the io_context.
#pragma once

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>

#include "hub/viewer_hub.h"
#include "net/hub_links.h"

class StreamViewer : public std::enable_shared_from_this<StreamViewer> {
public:
    // links must outlive the viewer's last pending operation.
    StreamViewer(boost::asio::ip::tcp::socket socket, const HubLinks& links);

    // Joins the hub and starts reading; a refused peer is closed at once.
    void join();

    void write(std::string bytes);
    void close();

private:
    void read_more();

    boost::asio::ip::tcp::socket socket_;
    const HubLinks& links_;
    ViewerId id_ = 0;
    // Never more than this is read at once: a hello fits, and anything
    // longer gets the peer closed on its first read.
    std::array<char, 256> buffer_{};
    std::string out_;  // the write in flight
    bool closed_ = false;
    bool broken_ = false;  // a write has failed
};
