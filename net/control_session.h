// One connection to the control port, on the network thread: watching at
// first, holding the arm once it sends a command that needs it (and nobody
// else holds it). It reads lines, hands the holder's to the mailbox and
// answers a watcher's at once, and writes its answers in order from a queue
// of its own; a watcher's state lines never pile up (at most one waits).
#pragma once

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "control/arm_report.h"
#include "control/control_line.h"
#include "control/line_splitter.h"
#include "net/control_room.h"

class ControlSession final : public ControlParticipant, public std::enable_shared_from_this<ControlSession> {
public:
    ControlSession(boost::asio::ip::tcp::socket socket, ControlRoom& room, std::string address);

    const std::string& address() const override { return address_; }
    bool gone() const override { return gone_; }
    bool holds_arm() const override { return holding_; }
    uint64_t lease() const override { return lease_; }

    // Too many connections already: say so and hang up.
    void refuse_full(std::size_t most) override;
    // With a secret, nothing but the token line until it has been given.
    void start() override;
    void answer(std::string line) override { write_line(std::move(line)); }
    void write_line(std::string text, bool state_line = false);
    // The mailbox or the answers had no room; there may be some now.
    void resume() override;
    // This connection holds the arm now, with a new lease.
    void hold(uint64_t lease) override;
    void set_watching(bool on) override;
    // The newest state, if this one watches and its pace allows; otherwise
    // once the line waiting has gone or the pace's timer fires.
    void stream() override;
    // Let go by hand: its last answers are queued already.
    void released() override;

private:
    enum class Phase { token, open, closing };

    struct Unsent {
        std::string text;
        bool state_line = false;
    };

    bool paused() const;
    void read_more();
    void take_lines();
    void pass_on(const SplitLine& line);
    void answer_at_once(ControlVerb verb);
    void refuse_busy();
    void check_token(const SplitLine& line);
    void deny_missing_token();
    void watch_idleness(std::chrono::steady_clock::duration wait);
    void let_go_idle();
    void finish_and_close();
    void write_next();
    void written(const boost::system::error_code& error);
    void leave();
    void close();

    const std::string address_;
    boost::asio::ip::tcp::socket socket_;
    ControlRoom& room_;
    boost::asio::steady_timer timer_;       // the token's deadline, the denied pause
    boost::asio::steady_timer idle_timer_;  // while holding the arm
    boost::asio::steady_timer pace_timer_;  // while watching
    LineSplitter splitter_;
    std::array<char, 16 * 1024> buffer_{};
    std::deque<Unsent> unsent_;
    std::size_t unsent_bytes_ = 0;
    Phase phase_ = Phase::open;
    bool holding_ = false;
    uint64_t lease_ = 0;
    bool reading_ = false;
    bool writing_ = false;
    bool gone_ = false;
    bool refused_before_ = false;
    std::chrono::steady_clock::time_point last_heard_ = std::chrono::steady_clock::now();
    bool watching_ = false;
    bool streamed_any_ = false;
    uint64_t streamed_version_ = 0;
    bool state_waiting_ = false;  // a state line is among the unsent
    bool pace_armed_ = false;
    StatePace pace_;
};
