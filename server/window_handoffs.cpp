/*
 * Carries commands, notices and viewer counts from the network thread to the window thread. The
 * network side stores its value and asks for a wake-up; the scheduler answers with woken() on the
 * window thread, which takes the value and updates the lines.
 */
#include "server/window_handoffs.h"

NextControlRun next_control_run(const ControlRun& run) {
    // behind counts only while busy.
    if (!run.busy) return NextControlRun::none;
    return run.behind ? NextControlRun::when_idle : NextControlRun::next_frame;
}

void WindowHandoffs::commands_arrived() {
    if (commands_.ask()) scheduler_.wake(WindowScheduler::Wake::control);
}

void WindowHandoffs::network_notice(std::string text) {
    if (network_notice_.offer(std::move(text))) scheduler_.wake(WindowScheduler::Wake::notice);
}

void WindowHandoffs::counts_changed(const ViewerCounts& counts) {
    if (counts_.offer(counts)) scheduler_.wake(WindowScheduler::Wake::counts);
}

void WindowHandoffs::run_control() {
    const ControlRun run = run_commands(clock_());
    lines.controller(run.holder);
    scheduler_.schedule_control(next_control_run(run));
}

void WindowHandoffs::notify(const std::string& text) {
    const uint32_t now = clock_();
    notice_.show(text, now);
    lines.notice(text);
    // The same now as in show(), so the full time is planned; an empty text plans none.
    scheduler_.schedule_notice_clear(notice_.clear_in(now), false);
}

void WindowHandoffs::woken(WindowScheduler::Wake which) {
    switch (which) {
    case WindowScheduler::Wake::control:
        // Before the run: a command arriving during it then posts a new wake-up instead of being
        // left waiting.
        commands_.taken();
        run_control();
        break;
    case WindowScheduler::Wake::notice:
        if (const std::optional<std::string> text = network_notice_.take(); text && !text->empty()) notify(*text);
        break;
    case WindowScheduler::Wake::counts:
        if (const std::optional<ViewerCounts> counts = counts_.take()) lines.viewers(*counts);
        break;
    }
}

void WindowHandoffs::notice_clear_due() {
    const uint32_t now = clock_();
    lines.notice(notice_.text(now));
    // If a newer notice came at 3000, a timer firing at 5000 keeps it and plans 3000 ms more.
    scheduler_.schedule_notice_clear(notice_.clear_in(now), true);
}
