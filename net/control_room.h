// The control port's room, on the network thread: the connections open now,
// the one among them that holds the arm, and what every session shares (the
// mailbox to the window, the arm's board, the console, the secret, the
// settings). The sessions reach it only through this interface.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/arm_report.h"
#include "control/control_queue.h"
#include "platform/console.h"

// Answers waiting to be written beyond which the controller is not read.
constexpr std::size_t kMostUnsentAnswerBytes = 256 * 1024;

struct ControlSettings {
    std::size_t most_connections = 32;  // the one holding the arm and those watching
    // A holder that has sent nothing for this long while nothing of it ran
    // is let go (0: never).
    std::chrono::milliseconds idle{std::chrono::seconds(300)};
};

// What the room asks of one of its connections (a ControlSession), in the
// way of a chat room's participants: the room holds them by this face only.
class ControlParticipant {
public:
    virtual ~ControlParticipant() = default;

    virtual const std::string& address() const = 0;
    virtual bool gone() const = 0;
    virtual bool holds_arm() const = 0;
    virtual uint64_t lease() const = 0;

    // Too many connections already: say so and hang up.
    virtual void refuse_full(std::size_t most) = 0;
    // Taken into the room: begins reading (the token line first, with a secret).
    virtual void start() = 0;
    // Holds the arm now, with a new lease.
    virtual void hold(uint64_t lease) = 0;
    // The newest state, if it watches and its pace allows.
    virtual void stream() = 0;

    // The window thread's calls for the holder, posted to the network thread:
    virtual void answer(std::string line) = 0;  // an answer, after those before it
    virtual void resume() = 0;                  // the mailbox may have room again
    virtual void set_watching(bool on) = 0;     // its state stream on or off
    virtual void released() = 0;                // let go by hand
};

class ControlRoom {
public:
    using OnNotice = std::function<void(const std::string& text)>;

    // secret: what the first line must give; none: no token line needed.
    // on_notice (which may be empty) is read at each refusal.
    ControlRoom(ControlQueue& queue, ArmBoard& board, Console& console, std::optional<std::string> secret,
                ControlSettings settings, const OnNotice& on_notice);

    ControlQueue& queue() { return queue_; }
    ArmBoard& board() { return board_; }
    Console& console() { return console_; }
    const std::optional<std::string>& secret() const { return secret_; }
    const ControlSettings& settings() const { return settings_; }
    // A refusal worth showing in the window for a while.
    void notice(const std::string& text) const;

    // A connection just accepted starts in the room, or, with the room full,
    // is told so and hung up.
    void enter(const std::shared_ptr<ControlParticipant>& session);
    // The session is gone: it holds the arm no more and leaves the room.
    void leave(const ControlParticipant* session);
    std::size_t size() const { return sessions_.size(); }

    // The session takes the arm when nobody holds it.
    bool take_arm(const std::shared_ptr<ControlParticipant>& session);
    // The session no longer holds the arm.
    void let_go(const ControlParticipant* session);
    // Nobody holds the arm.
    bool arm_free() const;
    // Who holds the arm, as a busy answer names it.
    std::string holder_address() const;
    // The session holding the arm under lease (any lease when none is given),
    // while it is open; else null.
    ControlParticipant* holder(std::optional<uint64_t> lease = std::nullopt) const;

    // Every session streams the newest state if it watches.
    void stream_to_watchers();

private:
    ControlQueue& queue_;
    ArmBoard& board_;
    Console& console_;
    std::optional<std::string> secret_;
    ControlSettings settings_;
    const OnNotice& on_notice_;
    std::vector<std::shared_ptr<ControlParticipant>> sessions_;
    std::shared_ptr<ControlParticipant> holder_;  // the one holding the arm, while it does
};
