#include "hub/picture_log.h"

#include <algorithm>
#include <utility>

#include "wire/viewer_stream.h"

void PictureLog::append(HubState&& state) {
    LoggedState entry;
    entry.sequence = next_sequence_++;
    entry.clear = state.clear;
    entry.dots_begin = dots_end();
    if (state.clear) {
        picture_start_ = dots_end();
        ++clears_;
    } else {
        current_pose_ = state.exact_text;
        entry.legacy_text = std::move(state.legacy_text);
        // Encoded once here, for every viewer of the new stream alike.
        entry.live_text = std::move(state.exact_text);
        entry.live_text.reserve(entry.live_text.size() + state.new_dots.size() * kLongestDotToken);
        for (const CanvasPoint& painted : state.new_dots) append_dot_token(entry.live_text, painted);
        dots_.insert(dots_.end(), state.new_dots.begin(), state.new_dots.end());
    }
    entry.dots_end = dots_end();
    bytes_ += size_of(entry);
    log_.push_back(std::move(entry));
    grew_ = true;
}

std::vector<CanvasPoint> PictureLog::picture() const {
    return {dots_.begin() + static_cast<std::ptrdiff_t>(picture_start_ - dots_base_), dots_.end()};
}

void PictureLog::trim(uint64_t needed) {
    grew_ = false;
    while (log_.size() > 1 && (log_.front().sequence < needed || over_budget())) {
        bytes_ -= size_of(log_.front());
        log_.pop_front();
    }
    // Dots before the picture are kept only for the logged states that hold them.
    const std::size_t kept_from = log_.empty() ? picture_start_ : std::min(picture_start_, log_.front().dots_begin);
    if (kept_from > dots_base_) {
        dots_.erase(dots_.begin(), dots_.begin() + static_cast<std::ptrdiff_t>(kept_from - dots_base_));
        dots_base_ = kept_from;
        if (dots_.empty()) std::deque<CanvasPoint>().swap(dots_);  // a cleared picture gives its memory back
    }
}

std::size_t PictureLog::size_of(const LoggedState& state) {
    return sizeof(LoggedState) + state.legacy_text.capacity() + state.live_text.capacity();
}

bool PictureLog::over_budget() const {
    // The dots from before a clear that the log still holds count too.
    const std::size_t first = log_.empty() ? picture_start_ : std::min(picture_start_, log_.front().dots_begin);
    const std::size_t stale = (picture_start_ - first) * sizeof(CanvasPoint);
    return bytes_ > budget_ || stale > budget_ - bytes_;
}
