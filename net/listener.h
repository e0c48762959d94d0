// The listening sockets of the server's ports (viewers, web view, control):
// one set-up and one accept loop for all of them. The loop never spins: when
// accepting fails (most often because the process has run out of
// descriptors) it waits, longer each time up to a second, and says so once
// per episode rather than once per attempt.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/console.h"

// "127.0.0.1:40112", "[::1]:40112": an endpoint as the console names it, an
// IPv4 peer on a dual-stack socket in its IPv4 form.
std::string endpoint_text(const boost::asio::ip::tcp::endpoint& endpoint);
// The peer of a connected socket as the console names it; "an unknown peer"
// when the system cannot say (the peer may already have gone).
std::string peer_text(const boost::asio::ip::tcp::socket& socket);

// The step of opening a listener that failed, as the console names it.
enum class ListenStep { socket, bind, listen };
const char* listen_step_name(ListenStep step);  // "socket", "bind", "listen"

struct ListenFailure {
    ListenStep step;
    boost::system::error_code error;
};

// Opens, binds and listens on where with the address reused. The unspecified
// IPv6 address takes IPv4 too; any other IPv6 address takes IPv6 only.
// Nothing on success, else the failed step (the acceptor is then closed).
std::optional<ListenFailure> open_listener(boost::asio::ip::tcp::acceptor& acceptor,
                                           const boost::asio::ip::tcp::endpoint& where);

// How long to wait before accepting again after the failures so far in one
// episode (1: the first). Plain, so that tests can read it without sockets.
class AcceptBackOff {
public:
    // The wait before the next attempt, in milliseconds: 100, 200, 400, 800,
    // then 1000 for as long as the episode lasts.
    uint32_t failed();
    // True once per episode: the failure just counted began one.
    bool episode_began() const { return failures_ == 1; }
    // An accept succeeded: the episode (if any) is over. Returns how many
    // attempts had failed in it.
    uint64_t succeeded();

private:
    uint64_t failures_ = 0;
};

// Accepts on one listening socket until the io_context stops or close() is
// called, handing each connection to on_connection. Lives on the thread that
// runs the io_context; its pending accept or wait keeps it alive.
class AcceptLoop : public std::enable_shared_from_this<AcceptLoop> {
public:
    using OnConnection = std::function<void(boost::asio::ip::tcp::socket)>;

    AcceptLoop(boost::asio::ip::tcp::acceptor acceptor, Console& console, OnConnection on_connection);
    static std::shared_ptr<AcceptLoop> start(boost::asio::ip::tcp::acceptor acceptor, Console& console,
                                             OnConnection on_connection);
    void start() { accept_next(); }

    boost::asio::ip::tcp::acceptor& acceptor() { return acceptor_; }
    void close();
    // Failed accepts so far, for tests.
    uint64_t failed_attempts() const { return failed_attempts_; }

private:
    void accept_next();

    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    Console& console_;
    OnConnection on_connection_;
    AcceptBackOff back_off_;
    uint64_t failed_attempts_ = 0;
    // When the last "accept failed" line was written, and whether the line
    // of the recovery from it is still to come.
    std::optional<std::chrono::steady_clock::time_point> failure_told_at_;
    bool recovery_due_ = false;
};
