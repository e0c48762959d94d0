/*
 * Follows one peer from joining to a settled stage, driven by its bytes through received and by
 * the clock through tick. Both act on the same stage and hello start time, and once the stage is
 * new_stream no further bytes are accepted.
 */
#include "hub/greeting.h"

#include "hub/ticks.h"
#include "wire/viewer_stream.h"

Greeting::Greeting(ViewerKind kind, uint32_t joined_at)
    : kind_(kind), stage_(kind == ViewerKind::web ? Stage::new_stream : Stage::undecided), joined_at_(joined_at) {}

Greeting::Heard Greeting::received(std::string_view bytes, bool sent_anything, const HubSettings& settings,
                                   uint32_t now) {
    Heard heard;
    heard.outcome = Heard::Outcome::closed;
    if (kind_ == ViewerKind::web) {
        heard.why = "a page may not send anything";
        return heard;
    }
    if (stage_ == Stage::new_stream) {
        heard.why = "sent bytes after its hello";
        return heard;
    }
    if (stage_ == Stage::old_style && sent_anything) {
        heard.why = "sent bytes after it was taken for an old-style peer";
        return heard;
    }
    // Must run before take, which stores the bytes and makes begun true; later pieces therefore
    // don't extend the deadline.
    if (!hello_.begun()) hello_began_at_ = now;
    switch (hello_.take(bytes, settings.longest_hello)) {
    case HelloVerdict::incomplete:
        heard.outcome = Heard::Outcome::waiting;
        break;
    case HelloVerdict::refused:
        heard.why = "sent something that is not a hello";
        break;
    case HelloVerdict::accepted:
        heard.outcome = Heard::Outcome::said_hello;
        // The version is read from the gathered bytes, so it must be fetched before discard
        // empties them.
        heard.version = hello_.version();
        hello_.discard();
        stage_ = Stage::new_stream;
        break;
    }
    return heard;
}

Greeting::Timeout Greeting::tick(uint32_t now, const HubSettings& settings) {
    if (stage_ != Stage::undecided) return Timeout::none;
    if (hello_.begun())
        return elapsed(hello_began_at_, now) >= settings.hello_deadline_ticks ? Timeout::hello_late : Timeout::none;
    if (elapsed(joined_at_, now) < settings.silent_peer_ticks) return Timeout::none;
    stage_ = Stage::old_style;
    return Timeout::silent;
}

// Mirrors the cases of tick: a silent peer joined at 1000 is due at 1500 by default, but a hello
// begun at 1200 moves that to 6200.
std::optional<uint32_t> Greeting::deadline(const HubSettings& settings) const {
    if (stage_ != Stage::undecided) return std::nullopt;
    return hello_.begun() ? hello_began_at_ + settings.hello_deadline_ticks : joined_at_ + settings.silent_peer_ticks;
}
