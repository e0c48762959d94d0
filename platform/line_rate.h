// How often one kind of console line may be written: a few at once, then one
// a second, with a count of those held back in between. Plain, on a ticking
// millisecond clock, so that tests drive it with a fake one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

class LineRate {
public:
    // burst lines may follow each other at once; then one per period_ticks.
    LineRate() : LineRate(5, 1000) {}
    LineRate(std::size_t burst, uint32_t period_ticks);

    // A line of this kind at now: true when it is to be written.
    bool admit(uint32_t now);

    // Lines held back since the last report, taken (and cleared) when they
    // are to be reported: with the next line admitted, or once a period has
    // passed since the last line written.
    std::size_t take_held();
    // When the held lines are due to be reported without a new line; nothing
    // when none are held.
    std::optional<uint32_t> report_due() const;

private:
    void refill(uint32_t now);

    std::size_t burst_;
    uint32_t period_;
    std::size_t tokens_;
    uint32_t refilled_at_ = 0;
    bool started_ = false;
    uint32_t last_written_ = 0;
    std::size_t held_ = 0;
};
