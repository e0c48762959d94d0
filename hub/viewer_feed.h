// What one viewer is sent next from the picture log. A viewer of the new
// stream is first caught up (its picture cleared if a clear passed it, the
// obstacles once for those that read them, the dots, the current pose), then
// fed every state it has not had, each with its dots, and every clear in its
// place, in writes of at most a given size. An old-style peer is fed one
// six-digit message at a time, at most one a pass, and never a clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arm/canvas_obstacle.h"
#include "hub/picture_log.h"
#include "wire/viewer_stream.h"

// Where one viewer is in what has been published.
struct FeedPosition {
    uint64_t next_sequence = 0;  // the next logged state this viewer gets
    // Old-style: when the last message was handed out; passes are counted from it.
    bool passed_before = false;
    uint32_t last_pass = 0;
    // New stream: whether the viewer lacks dots or the pose beyond what the
    // log can give it, and the number of the next dot it lacks.
    bool catching_up = false;
    std::size_t dots_sent = 0;
    // How many clears its picture has been through: fewer than the log's,
    // and a catch-up must clear it first.
    uint64_t clears_seen = 0;
    // The stream version it reads, and how many obstacles it has been sent
    // (those that read them).
    int version = kOldestStreamVersion;
    std::size_t obstacles_sent = 0;
};

// A viewer that starts reading the new stream of this version now: its
// catch-up begins with the picture as it is.
void start_new_stream(FeedPosition& viewer, int version, const PictureLog& log);

// The next write of the new stream for a viewer whose last write has ended,
// at most limit bytes where the stream allows (a single token or state may
// take more), or nothing when it has had everything.
std::optional<std::string> next_new_stream_write(FeedPosition& viewer, const PictureLog& log,
                                                 const std::vector<CanvasObstacle>& obstacles, std::size_t limit);

// The old-style peer's next message, if one is due now.
struct OldStyleTurn {
    const std::string* message = nullptr;  // the message to write, when one is due
    bool beyond_log = false;               // it lacks states the log no longer holds
};
OldStyleTurn next_old_style_message(FeedPosition& viewer, const PictureLog& log, uint32_t pass_ticks, uint32_t now);

// When the old-style peer's next message comes due although nothing else
// happens: nothing when none waits for it, or none has been sent yet (the
// first goes at once).
std::optional<uint32_t> next_old_style_pass(const FeedPosition& viewer, const PictureLog& log, uint32_t pass_ticks);
