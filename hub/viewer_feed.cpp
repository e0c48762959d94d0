#include "hub/viewer_feed.h"

#include <utility>

#include "hub/ticks.h"

namespace {

// The catch-up's part of a write: the clear of an old picture, the obstacles
// not yet sent, the dots it lacks and, once it has them all, the current
// pose. False: the write is full before the catch-up ends.
bool append_catch_up(std::string& out, FeedPosition& viewer, const PictureLog& log,
                     const std::vector<CanvasObstacle>& obstacles, std::size_t limit) {
    // A picture from before a clear is cleared first (by those that read
    // the token; older viewers keep their dots and get those painted since).
    if (viewer.clears_seen != log.clears()) {
        if (viewer.version >= kClearStreamVersion) out += kClearToken;
        viewer.clears_seen = log.clears();
        viewer.dots_sent = log.picture_start();
    }
    // The obstacles first, once: a later catch-up (after a stall) has them sent.
    if (viewer.version >= kObstacleStreamVersion) {
        while (viewer.obstacles_sent < obstacles.size() && (out.empty() || out.size() + kLongestObstacleToken <= limit))
            append_obstacle_token(out, obstacles[viewer.obstacles_sent++]);
        if (viewer.obstacles_sent < obstacles.size()) return false;
    }
    const std::size_t dots_end = log.dots_end();
    while (viewer.dots_sent < dots_end && out.size() + kLongestDotToken <= limit)
        append_dot_token(out, log.dot(viewer.dots_sent++));
    if (viewer.dots_sent < dots_end) return false;
    out += log.current_pose();
    viewer.next_sequence = log.next_sequence();
    viewer.catching_up = false;
    return true;
}

}  // namespace

void start_new_stream(FeedPosition& viewer, int version, const PictureLog& log) {
    viewer.version = version;
    viewer.catching_up = true;
    viewer.dots_sent = log.picture_start();
    viewer.clears_seen = log.clears();
    viewer.obstacles_sent = 0;
}

std::optional<std::string> next_new_stream_write(FeedPosition& viewer, const PictureLog& log,
                                                 const std::vector<CanvasObstacle>& obstacles, std::size_t limit) {
    std::string out;
    if (!viewer.catching_up && viewer.next_sequence < log.next_sequence() && !log.logged(viewer.next_sequence)) {
        // Behind the log's reach: what it lacks is its dots and the pose.
        viewer.catching_up = true;
    }
    if (viewer.catching_up && !append_catch_up(out, viewer, log, obstacles, limit)) return out;
    // Live: every state it has not had, each with the dots its move painted,
    // and every clear in its place.
    while (viewer.next_sequence < log.next_sequence()) {
        const LoggedState& state = *log.logged(viewer.next_sequence);
        const bool clear_token = state.clear && viewer.version >= kClearStreamVersion;
        const std::size_t size = (clear_token ? kClearToken.size() : 0) + state.live_text.size();
        if (!out.empty() && out.size() + size > limit) break;
        if (clear_token) out += kClearToken;
        if (state.clear) ++viewer.clears_seen;
        out += state.live_text;
        viewer.dots_sent = state.dots_end;
        ++viewer.next_sequence;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

OldStyleTurn next_old_style_message(FeedPosition& viewer, const PictureLog& log, uint32_t pass_ticks, uint32_t now) {
    OldStyleTurn turn;
    // A clear has no old-style form: such a peer keeps the dots it painted.
    while (viewer.next_sequence < log.next_sequence()) {
        const LoggedState* state = log.logged(viewer.next_sequence);
        if (!state) {
            turn.beyond_log = true;
            return turn;
        }
        if (!state->clear) break;
        ++viewer.next_sequence;
    }
    if (viewer.next_sequence >= log.next_sequence()) return turn;
    // Ticks count whole milliseconds: only a tick more than the pass makes
    // sure that a whole pass has gone by since the last send.
    if (viewer.passed_before && elapsed(viewer.last_pass, now) <= pass_ticks) return turn;
    turn.message = &log.logged(viewer.next_sequence++)->legacy_text;
    viewer.passed_before = true;
    viewer.last_pass = now;
    return turn;
}

std::optional<uint32_t> next_old_style_pass(const FeedPosition& viewer, const PictureLog& log, uint32_t pass_ticks) {
    if (viewer.next_sequence < log.next_sequence() && viewer.passed_before) return viewer.last_pass + pass_ticks + 1;
    return std::nullopt;
}
