// What the hub has published, as the viewers that are behind need it: the
// latest states in order (each with its text for old-style peers and its
// bytes for the new stream, encoded once for all), every clear in its place,
// and the dots of the picture since the last clear. Dots from before a clear
// stay only while a logged state still holds them. The log keeps what the
// slowest viewer needs within a budget of bytes; a viewer that falls further
// behind is caught up (or, old-style, closed) by whoever feeds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "arm/canvas_point.h"
#include "hub/hub_types.h"

// The longest text one dot token takes: "@-2147483648,-2147483648 ".
constexpr std::size_t kLongestDotToken = 25;

struct LoggedState {
    uint64_t sequence;
    std::string legacy_text;
    // What every live viewer of the new stream is sent for this state: the
    // exact message, then a token for each dot the move painted, encoded
    // once when published (empty for a clear).
    std::string live_text;
    std::size_t dots_begin;  // this state's dots are dot(dots_begin) .. dot(dots_end - 1)
    std::size_t dots_end;
    bool clear;  // a clear of the picture, no state
};

class PictureLog {
public:
    explicit PictureLog(std::size_t budget) : budget_(budget) {}

    // A state (or a clear) published after every one before.
    void append(HubState&& state);

    // The state numbered sequence, or nothing when it is not (or no longer) kept.
    const LoggedState* logged(uint64_t sequence) const {
        if (log_.empty() || sequence < log_.front().sequence || sequence > log_.back().sequence) return nullptr;
        return &log_[sequence - log_.front().sequence];
    }
    // The number the next state published will get.
    uint64_t next_sequence() const { return next_sequence_; }

    // Dots by their number among every dot ever published.
    CanvasPoint dot(std::size_t number) const { return dots_[number - dots_base_]; }
    std::size_t dots_end() const { return dots_base_ + dots_.size(); }
    // The number of the picture's first dot: those before it were cleared.
    std::size_t picture_start() const { return picture_start_; }
    uint64_t clears() const { return clears_; }
    // The exact text of the latest state; empty before the first.
    const std::string& current_pose() const { return current_pose_; }
    // The dots of the picture since the last clear, in the order painted.
    std::vector<CanvasPoint> picture() const;

    // Whether trim has work: a state came since the last, the log is over
    // its budget, or dots from before a clear are still kept.
    bool wants_trim() const { return grew_ || bytes_ > budget_ || stale_dots() > 0; }
    // Drops the states before needed (the oldest any viewer still reads
    // from the log) and, oldest first, those beyond the budget; the latest
    // state stays, as a catch-up ends with its pose.
    void trim(uint64_t needed);

    std::size_t bytes() const { return bytes_; }
    // Dots kept for viewers behind a clear, beyond the picture itself.
    std::size_t stale_dots() const { return picture_start_ - dots_base_; }

private:
    static std::size_t size_of(const LoggedState& state);
    bool over_budget() const;

    std::size_t budget_;
    // Published dots in the order painted, numbered from the first ever:
    // dots_[0] is number dots_base_. The picture is those from picture_start_
    // on (after the last clear).
    std::deque<CanvasPoint> dots_;
    std::size_t dots_base_ = 0;
    std::size_t picture_start_ = 0;
    uint64_t clears_ = 0;          // clears published so far
    std::string current_pose_;     // the exact text of the latest state
    std::deque<LoggedState> log_;  // the latest states, oldest first
    std::size_t bytes_ = 0;        // what log_ takes, as counted by size_of
    uint64_t next_sequence_ = 0;   // of the next state published
    bool grew_ = false;            // a state was appended since the last trim
};
