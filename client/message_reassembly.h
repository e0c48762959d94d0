// TCP delivers a byte stream, not messages: one receive may hold several
// messages, or a message may arrive in pieces. This cuts the stream back into
// whole joint-state messages (five fields, each ended by one space), keeping
// the bytes of an incomplete message until the rest arrives.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class MessageReassembly {
public:
    static constexpr int kFieldsPerMessage = 5;
    // No number the server writes comes near this; a longer field is garbage.
    static constexpr std::size_t kLongestField = 64;
    // Most bytes ever held for an incomplete message.
    static constexpr std::size_t kMostPending = (kFieldsPerMessage - 1) * (kLongestField + 1) + kLongestField;

    // Passes the text of every message these bytes complete to on_message, in
    // stream order. Spaces that end no field (doubled spaces) are skipped. A
    // field longer than kLongestField is dropped up to its space and kept as one
    // unreadable byte, so that its message still has five fields and the next
    // message starts where it should.
    void feed(const char* bytes, int count, const std::function<void(std::string_view)>& on_message);

    std::size_t pending_size() const { return pending_.size(); }

private:
    std::string pending_;  // whole fields with their spaces, then the current field
    int complete_fields_ = 0;
    std::size_t field_length_ = 0;
    bool field_dropped_ = false;
};
