// The control port on the network thread: listens (on the loopback
// addresses unless told otherwise), lets one controller at a time hold the
// arm, checks its secret when there is one, cuts what it sends into lines
// and hands them to the window through the mailbox, and writes the answers
// back in order. `stop` goes to the mailbox as a mark the moment it is read.
// A controller is no longer read while its mailbox is full or too many of
// its answers wait to be written, so memory stays bounded whatever it sends.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/control_queue.h"
#include "platform/console.h"
#include "platform/listener.h"

constexpr unsigned short kControlPort = 27016;
// Answers waiting to be written beyond which the controller is not read.
constexpr std::size_t kMostUnsentAnswerBytes = 256 * 1024;

class ControlConnection;

class ControlService {
public:
    // secret: what the first line must give; none: no token line needed.
    ControlService(boost::asio::io_context& io, ControlQueue& queue, Console& console,
                   std::optional<std::string> secret);
    ~ControlService();
    ControlService(const ControlService&) = delete;
    ControlService& operator=(const ControlService&) = delete;

    // bind_address empty: 127.0.0.1 and ::1 (the latter only where the
    // machine has IPv6). False, after a console line saying why, when it
    // cannot listen. Prints where controllers may connect.
    bool listen(const std::string& bind_address, unsigned short port);
    // The ports listened on, for tests that ask for port 0.
    std::vector<unsigned short> ports() const;

    // Any thread: an answer line for the controller of lease.
    void answer(uint64_t lease, std::string text);
    // Any thread: the mailbox has room again.
    void room();

private:
    friend class ControlConnection;
    void take(boost::asio::ip::tcp::socket socket);

    boost::asio::io_context& io_;
    ControlQueue& queue_;
    Console& console_;
    std::optional<std::string> secret_;
    std::vector<std::shared_ptr<AcceptLoop>> listeners_;
    std::shared_ptr<ControlConnection> holder_;  // the one controller, while connected
};

// Whether a --control-bind address is a loopback address (127.0.0.0/8, ::1);
// nothing when it is not an address at all.
std::optional<bool> is_loopback_address(const std::string& address);
