#include "client/message_reassembly.h"

namespace {
// Stands in for a dropped field: no number starts with it, so the reader
// stops there and leaves that field and the later ones as they were.
constexpr char kUnreadableField = '#';
}  // namespace

void MessageReassembly::feed(const char* bytes, int count, const std::function<void(std::string_view)>& on_message) {
    for (int i = 0; i < count; ++i) {
        const char byte = bytes[i];
        if (byte != ' ') {
            if (field_dropped_) continue;
            if (field_length_ == kLongestField) {
                pending_.resize(pending_.size() - field_length_);
                pending_ += kUnreadableField;
                field_length_ = 1;
                field_dropped_ = true;
                continue;
            }
            pending_ += byte;
            ++field_length_;
            continue;
        }

        if (field_length_ == 0) continue;
        pending_ += ' ';
        field_length_ = 0;
        field_dropped_ = false;
        if (++complete_fields_ == kFieldsPerMessage) {
            on_message(pending_);
            pending_.clear();
            complete_fields_ = 0;
        }
    }
}
