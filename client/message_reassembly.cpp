/*
 * Cuts the incoming bytes at spaces, with all progress kept in members so that a message or token
 * may span several calls to feed. Bytes gather in pending_; at a space, a token goes to its
 * callback and is forgotten, while a field is counted, and the fifth hands the whole message on.
 */
#include "client/message_reassembly.h"

#include "wire/viewer_stream.h"

namespace {
// Stands in for a dropped field: no number starts with it, so the reader
// stops there and leaves that field and the later ones as they were.
constexpr char kUnreadableField = '#';
}  // namespace

void MessageReassembly::reset() {
    pending_.clear();
    complete_fields_ = 0;
    field_length_ = 0;
    field_dropped_ = false;
    token_kind_ = 0;
}

void MessageReassembly::feed(const char* bytes, int count, const OnMessage& on_message, const OnDot& on_dot,
                             const OnObstacle& on_obstacle, const OnClear& on_clear, const OnRefusal& on_refusal) {
    for (int i = 0; i < count; ++i) {
        const char byte = bytes[i];
        if (byte != ' ') {
            if (field_dropped_) continue;
            if (field_length_ == 0 && complete_fields_ == 0 &&
                (byte == '@' || byte == '!' || byte == '#' || byte == '?'))
                token_kind_ = byte;
            // Reached at a field's 65th byte: the 64 held are replaced by one '#', so an endless
            // field cannot grow pending_.
            if (field_length_ == kLongestField) {
                pending_.resize(pending_.size() - field_length_);
                pending_ += kUnreadableField;
                // Not 0, or the closing space would be skipped as a doubled one and the field not
                // counted.
                field_length_ = 1;
                field_dropped_ = true;
                continue;
            }
            pending_ += byte;
            ++field_length_;
            continue;
        }

        if (field_length_ == 0) continue;
        if (token_kind_ != 0) {
            // A dot, obstacle, clear or refusal token stands alone: it never counts as a field.
            if (!field_dropped_ && token_kind_ == '@' && on_dot) {
                if (const std::optional<CanvasPoint> dot = parse_dot_token(pending_)) on_dot(*dot);
            }
            if (!field_dropped_ && token_kind_ == '!' && on_obstacle) {
                if (const std::optional<CanvasObstacle> obstacle = parse_obstacle_token(pending_))
                    on_obstacle(*obstacle);
            }
            if (!field_dropped_ && token_kind_ == '#' && on_clear && is_clear_token(pending_)) on_clear();
            if (!field_dropped_ && token_kind_ == '?' && on_refusal) {
                if (const std::optional<std::string> reason = parse_refusal_token(pending_)) on_refusal(*reason);
            }
            // Loses no part of a message: a token starts only with no complete fields, so pending_
            // holds nothing else.
            reset();
            continue;
        }
        pending_ += ' ';
        field_length_ = 0;
        field_dropped_ = false;
        if (++complete_fields_ == kFieldsPerMessage) {
            // The callback's view points into pending_ and is good only until the clear below.
            on_message(pending_);
            pending_.clear();
            complete_fields_ = 0;
        }
    }
}
