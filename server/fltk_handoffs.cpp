#include "server/fltk_handoffs.h"

#include <FL/Fl.H>

#include "platform/ticks.h"

namespace {

constexpr double kControlFrame = 1.0 / 120;

WindowHandoffs& handoffs_of(void* data) { return static_cast<FltkHandoffs*>(data)->handoffs(); }

void on_control_awake(void* data) { handoffs_of(data).woken(WindowScheduler::Wake::control); }
void on_notice_awake(void* data) { handoffs_of(data).woken(WindowScheduler::Wake::notice); }
void on_counts_awake(void* data) { handoffs_of(data).woken(WindowScheduler::Wake::counts); }
void on_control_frame(void* data) { handoffs_of(data).run_control(); }
void on_control_idle(void* data) { handoffs_of(data).run_control(); }
void on_notice_timer(void* data) { handoffs_of(data).notice_clear_due(); }

}  // namespace

FltkHandoffs::FltkHandoffs() : handoffs_(*this, ticks_since_start) {}

FltkHandoffs::~FltkHandoffs() {
    Fl::remove_timeout(on_control_frame, this);
    Fl::remove_timeout(on_notice_timer, this);
    if (Fl::has_idle(on_control_idle, this)) Fl::remove_idle(on_control_idle, this);
}

void FltkHandoffs::wake(Wake which) {
    switch (which) {
    case Wake::control:
        Fl::awake(on_control_awake, this);
        break;
    case Wake::notice:
        Fl::awake(on_notice_awake, this);
        break;
    case Wake::counts:
        Fl::awake(on_counts_awake, this);
        break;
    }
}

// An idle callback runs once per turn of the event loop, after the window's
// events; a zero timeout would run again before any of them.
void FltkHandoffs::schedule_control(NextControlRun next) {
    Fl::remove_timeout(on_control_frame, this);
    const bool idle = next == NextControlRun::when_idle;
    if (idle && !Fl::has_idle(on_control_idle, this)) Fl::add_idle(on_control_idle, this);
    if (!idle && Fl::has_idle(on_control_idle, this)) Fl::remove_idle(on_control_idle, this);
    if (next == NextControlRun::next_frame) Fl::add_timeout(kControlFrame, on_control_frame, this);
}

// The timer's own callback repeats it from its due time; a new notice
// starts it afresh.
void FltkHandoffs::schedule_notice_clear(std::optional<uint32_t> ms, bool from_timer) {
    if (!from_timer) Fl::remove_timeout(on_notice_timer, this);
    if (!ms) return;
    if (from_timer)
        Fl::repeat_timeout(*ms / 1000.0, on_notice_timer, this);
    else
        Fl::add_timeout(*ms / 1000.0, on_notice_timer, this);
}
