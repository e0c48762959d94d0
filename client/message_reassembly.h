// TCP delivers a byte stream, not messages: one receive may hold several
// messages, or a message may arrive in pieces. This cuts the stream back into
// whole joint-state messages (five fields, each ended by one space), the dot
// tokens ("@X,Y "), obstacle tokens ("!L,T,R,B "), clear tokens ("#clear ")
// and the refusal token ("?REASON ") of the new stream,
// keeping the bytes of an incomplete message or token until the rest arrives.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "arm/canvas_obstacle.h"
#include "arm/canvas_point.h"

class MessageReassembly {
public:
    static constexpr int kFieldsPerMessage = 5;
    // No number the server writes comes near this; a longer field is garbage.
    // The same limit holds for a dot or obstacle token.
    static constexpr std::size_t kLongestField = 64;
    // Most bytes ever held for an incomplete message.
    static constexpr std::size_t kMostPending = (kFieldsPerMessage - 1) * (kLongestField + 1) + kLongestField;

    using OnMessage = std::function<void(std::string_view message)>;
    using OnDot = std::function<void(CanvasPoint dot)>;
    using OnObstacle = std::function<void(const CanvasObstacle& obstacle)>;
    using OnClear = std::function<void()>;
    using OnRefusal = std::function<void(const std::string& reason)>;

    // Passes the text of every message these bytes complete to on_message and
    // every good dot token to on_dot, in stream order. Spaces that end no field
    // (doubled spaces) are skipped. A field longer than kLongestField is
    // dropped up to its space and kept as one unreadable byte, so that its
    // message still has five fields and the next message starts where it
    // should. A token that begins with '@' where a message would begin is a dot
    // token, one that begins with '!' there an obstacle token (to
    // on_obstacle), one that begins with '#' there the clear token when it is
    // exactly "#clear" (to on_clear), one that begins with '?' the refusal
    // token (its reason to on_refusal); one that is not a valid dot, obstacle,
    // clear or refusal (or is too long) is dropped. Inside a message, '@', '!',
    // '#' and '?' are bytes like any other (their field is unreadable).
    void feed(const char* bytes, int count, const OnMessage& on_message, const OnDot& on_dot = {},
              const OnObstacle& on_obstacle = {}, const OnClear& on_clear = {}, const OnRefusal& on_refusal = {});

    // Forgets any incomplete message or token, as at the start of a stream.
    void reset();

    std::size_t pending_size() const { return pending_.size(); }

private:
    std::string pending_;  // whole fields with their spaces, then the current field or token
    int complete_fields_ = 0;
    std::size_t field_length_ = 0;
    bool field_dropped_ = false;
    char token_kind_ = 0;  // '@', '!', '#' or '?' when the current token began so at a message boundary
};
