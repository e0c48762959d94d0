/*
 * Sends recorded lines in order through the caller's send and wait functions, so it touches
 * neither socket nor clock itself. Each line is filtered by what the client can take, scheduled
 * from its recorded time and the speed, sent, then counted.
 */
#include "replay/replay_session.h"

#include <cmath>
#include <cstdlib>

std::optional<double> parse_speed(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double speed = std::strtod(text.c_str(), &end);
    // Text left over after the number, such as the x in "2x", refuses it, as do infinity and NaN.
    if (*end != '\0' || !std::isfinite(speed) || !(speed > 0.0)) return std::nullopt;
    return speed;
}

ReplayClock::duration replay_offset(uint64_t ms, double speed) {
    // In double nanoseconds, capped far beyond any real session, so that a huge
    // time or a tiny speed cannot overflow the clock's count.
    const double nanoseconds = static_cast<double>(ms) * 1e6 / speed;
    constexpr double kLongest = 1e18;  // about 31 years
    // Capped before the cast, since converting an out-of-range double is undefined. 1500 ms at
    // speed 2 gives 750,000,000 ns.
    const auto whole = std::chrono::nanoseconds(static_cast<int64_t>(nanoseconds < kLongest ? nanoseconds : kLongest));
    return std::chrono::duration_cast<ReplayClock::duration>(whole);
}

ReplayOutcome replay_session(const std::vector<RecordedLine>& lines, bool with_dots, bool with_clears, double speed,
                             const SendMessage& send, const WaitUntil& wait_until, Console& console) {
    ReplayOutcome outcome;
    ReplayClock::duration due{0};
    for (const RecordedLine& line : lines) {
        if (line.is_dot_line() && !with_dots) continue;
        if (line.clear && !with_clears) continue;
        const ReplayClock::duration offset = replay_offset(line.ms, speed);
        // The due time never moves back: offsets of 100, 80 and 120 ms wait until 100, 100 and
        // 120.
        if (offset > due) due = offset;
        wait_until(due);
        const int count = static_cast<int>(line.text.size());
        const int sent = send(line.text.data(), count);
        console.print("Sent %d bytes\n", sent);
        // An error or a partial send ends the replay with complete unset and this line uncounted.
        if (sent != count) return outcome;
        if (line.is_dot_line())
            outcome.dots += line.dots;
        else if (line.clear)
            ++outcome.clears;
        else
            ++outcome.sent;
    }
    outcome.complete = true;
    return outcome;
}
