// Plays a recording to a client with its recorded timing: line k leaves
// ms_k / speed after the start, in file order, each with one send. Dot lines
// go only to a client that reads the new stream (it said hello), clear lines
// only to one that reads the clear token (it said hello 4 or later).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "wire/session_recording.h"

using ReplayClock = std::chrono::steady_clock;

// One send of the whole message: the bytes sent, or -1.
using SendMessage = std::function<int(const char* bytes, int count)>;
// Returns once this much time has passed since the replay started.
using WaitUntil = std::function<void(ReplayClock::duration since_start)>;

// --speed: a finite number above 0 ("2" plays twice as fast, "0.5" at half
// speed); nothing for anything else.
std::optional<double> parse_speed(const std::string& text);

// When a message recorded at ms leaves, at this speed.
ReplayClock::duration replay_offset(uint64_t ms, double speed);

struct ReplayOutcome {
    std::size_t sent = 0;    // messages sent whole
    std::size_t dots = 0;    // dots sent whole, in their dot lines
    std::size_t clears = 0;  // clear tokens sent whole
    bool complete = false;   // false: a send failed and the rest were not sent
};

// Sends every message in order, with with_dots every dot line among them and
// with with_clears every clear line,
// printing "Sent %d bytes" after each as the server does. A time earlier than
// the previous line's is sent at once. A failed or short send (the client has
// gone) ends the replay.
ReplayOutcome replay_session(const std::vector<RecordedLine>& lines, bool with_dots, bool with_clears, double speed,
                             const SendMessage& send, const WaitUntil& wait_until, Console& console);
