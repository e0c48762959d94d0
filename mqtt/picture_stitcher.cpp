#include "mqtt/picture_stitcher.h"

#include <utility>

#include "mqtt/feed_payload.h"
#include "wire/viewer_stream.h"

void PictureStitcher::apply(std::string_view tokens) {
    if (out_.empty() || out_.back().restart) {
        out_.push_back({false, std::string(tokens)});
        return;
    }
    out_.back().tokens.append(tokens.data(), tokens.size());
}

void PictureStitcher::keep(const std::string& run, uint64_t sequence, std::string_view tokens) {
    if (run != buffer_run_) {
        buffer_.clear();
        buffer_bytes_ = 0;
        buffer_run_ = run;
    }
    if (tokens.empty() || buffer_.count(sequence)) return;
    if (buffer_bytes_ + tokens.size() > buffer_budget_) {
        // The snapshot to come holds all of these.
        buffer_.clear();
        buffer_bytes_ = 0;
        return;
    }
    buffer_bytes_ += tokens.size();
    buffer_.emplace(sequence, std::string(tokens));
}

void PictureStitcher::drain() {
    if (buffer_run_ != run_) {
        buffer_.clear();
        buffer_bytes_ = 0;
        return;
    }
    while (!buffer_.empty() && buffer_.begin()->first <= sequence_ + 1) {
        const auto first = buffer_.begin();
        if (first->first == sequence_ + 1) {
            apply(first->second);
            sequence_ = first->first;
        }
        buffer_bytes_ -= first->second.size();
        buffer_.erase(first);
    }
}

void PictureStitcher::live(std::string_view payload) {
    // Items that left together, one a line.
    for (std::size_t start = 0; start <= payload.size();) {
        std::size_t end = payload.find('\n', start);
        if (end == std::string_view::npos) end = payload.size();
        live_item(payload.substr(start, end - start));
        start = end + 1;
    }
}

void PictureStitcher::live_item(std::string_view payload) {
    const std::optional<FeedPayload> parsed = parse_feed_payload(payload);
    if (!parsed) return;
    const FeedHeader& header = parsed->header;
    if (!has_picture_ || header.run != run_) {
        // Before the first snapshot, or from a run whose snapshot has not come
        // yet: kept for when it comes.
        keep(header.run, header.sequence, parsed->tokens);
        wants_snapshot_ = true;
        return;
    }
    if (header.sequence <= sequence_) return;  // had already, or a mark of what was had
    if (header.sequence == sequence_ + 1 && !parsed->tokens.empty()) {
        apply(parsed->tokens);
        sequence_ = header.sequence;
        drain();
        return;
    }
    // Something between is missing: wait for a snapshot that covers it.
    if (!wants_snapshot_) ++gaps_;
    keep(header.run, header.sequence, parsed->tokens);
    wants_snapshot_ = true;
}

void PictureStitcher::picture(std::string_view payload) {
    const std::optional<FeedPayload> parsed = parse_feed_payload(payload);
    if (!parsed) return;
    const FeedHeader& header = parsed->header;
    const bool new_run = !has_picture_ || header.run != run_;
    if (!new_run && header.sequence < sequence_) return;
    if (!new_run && header.sequence == sequence_) {
        // Nothing newer than the picture held. After a new session that
        // settles it; in a gap the next refresh is awaited.
        if (fresh_session_ && buffer_.empty()) wants_snapshot_ = false;
        fresh_session_ = false;
        return;
    }
    if (new_run) {
        out_.push_back({true, std::string(parsed->tokens)});
    } else {
        // The same run, further on: the picture is replaced whole, the
        // obstacle run in it replacing the obstacles.
        ++snapshots_taken_;
        std::string tokens(kClearToken);
        tokens.append(parsed->tokens.data(), parsed->tokens.size());
        out_.push_back({false, std::move(tokens)});
    }
    has_picture_ = true;
    run_ = header.run;
    sequence_ = header.sequence;
    fresh_session_ = false;
    drain();
    wants_snapshot_ = !buffer_.empty();
}

void PictureStitcher::resubscribed() {
    fresh_session_ = true;
    wants_snapshot_ = true;
}

std::vector<StitchedPiece> PictureStitcher::take() {
    std::vector<StitchedPiece> pieces;
    pieces.swap(out_);
    return pieces;
}
