// The notice on the server window's status line: the last refusal or
// failure (a controller refused or denied, a controller's error answer,
// "No way to X Y", "Blocked by obstacle N"), shown for a few seconds and
// then gone. Plain C++ on a millisecond clock that may wrap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

constexpr uint32_t kNoticeShownMs = 5000;

class StatusNotice {
public:
    explicit StatusNotice(uint32_t shown_ms = kNoticeShownMs) : shown_ms_(shown_ms) {}

    // The newest replaces any shown, and is shown for the whole time again.
    void show(std::string text, uint32_t now);
    // What the line says at now: empty once the time is up.
    std::string text(uint32_t now) const;
    // Milliseconds from now until the line must be cleared; nothing when
    // nothing is shown.
    std::optional<uint32_t> clear_in(uint32_t now) const;

private:
    uint32_t shown_ms_;
    std::string text_;
    uint32_t since_ = 0;
};
