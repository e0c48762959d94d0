// The hub's clock: ticks of a wrapping 32-bit millisecond counter.
#pragma once

#include <cstdint>
#include <optional>

// Ticks from then to now, also across the wrap.
inline uint32_t elapsed(uint32_t then, uint32_t now) { return now - then; }

// The soonest of a number of deadlines. Deadlines lie less than half the
// clock's range apart, so the signed difference tells which comes first, also
// across the wrap.
class SoonestTick {
public:
    void consider(uint32_t tick) {
        if (!soonest_ || static_cast<int32_t>(tick - *soonest_) < 0) soonest_ = tick;
    }
    void consider(std::optional<uint32_t> tick) {
        if (tick) consider(*tick);
    }
    std::optional<uint32_t> get() const { return soonest_; }

private:
    std::optional<uint32_t> soonest_;
};
