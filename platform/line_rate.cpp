#include "platform/line_rate.h"

LineRate::LineRate(std::size_t burst, uint32_t period_ticks) : burst_(burst), period_(period_ticks), tokens_(burst) {}

void LineRate::refill(uint32_t now) {
    if (!started_) {
        started_ = true;
        refilled_at_ = now;
        return;
    }
    // One token per whole period since the last refill; the rest of the
    // period carries over. Ticks wrap: the unsigned difference is the time.
    const uint32_t periods = (now - refilled_at_) / period_;
    if (periods == 0) return;
    refilled_at_ += periods * period_;
    tokens_ = periods >= burst_ - tokens_ ? burst_ : tokens_ + periods;
}

bool LineRate::admit(uint32_t now) {
    refill(now);
    if (tokens_ == 0) {
        ++held_;
        return false;
    }
    --tokens_;
    last_written_ = now;
    return true;
}

std::size_t LineRate::take_held() {
    const std::size_t held = held_;
    held_ = 0;
    return held;
}

std::optional<uint32_t> LineRate::report_due() const {
    if (held_ == 0) return std::nullopt;
    return last_written_ + period_;
}
