// The window thread's hand-offs on FLTK: wake-ups by Fl::awake, the control
// runs on an idle callback or a timer about 120 times a second, and the
// notice line's clearing timer. Each callback gets this object as its user
// data.
#pragma once

#include "server/window_handoffs.h"

class FltkHandoffs final : public WindowScheduler {
public:
    FltkHandoffs();
    // Removes the idle callback and the timers that name this object.
    ~FltkHandoffs() override;
    FltkHandoffs(const FltkHandoffs&) = delete;
    FltkHandoffs& operator=(const FltkHandoffs&) = delete;

    WindowHandoffs& handoffs() { return handoffs_; }

    void wake(Wake which) override;
    void schedule_control(NextControlRun next) override;
    void schedule_notice_clear(std::optional<uint32_t> ms, bool from_timer) override;

private:
    WindowHandoffs handoffs_;
};
