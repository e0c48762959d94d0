/*
 * Keeps one text and its start time; expiry is worked out at each query.
 */
#include "server/status_notice.h"

#include <utility>

void StatusNotice::show(std::string text, uint32_t now) {
    text_ = std::move(text);
    since_ = now;
}

std::string StatusNotice::text(uint32_t now) const { return clear_in(now) ? text_ : std::string(); }

std::optional<uint32_t> StatusNotice::clear_in(uint32_t now) const {
    if (text_.empty()) return std::nullopt;
    // Differences of the wrapping clock: right across its wrap.
    const uint32_t elapsed = now - since_;
    if (elapsed >= shown_ms_) return std::nullopt;
    // Shown at 4294967290 and asked at 10: 16 elapsed, 4984 of 5000 left.
    return shown_ms_ - elapsed;
}
