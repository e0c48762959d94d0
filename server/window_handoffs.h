// What the network thread hands to the window thread, and when the window
// thread runs the control port's commands: the mailbox's wake-ups, the
// network's refusals for the notice line, the viewer counts, and after each
// run of the commands when the next is due. Plain C++: the toolkit is behind
// WindowScheduler (the FLTK shell does what it asks; tests record it), the
// window's lines behind WindowLines.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "hub/viewer_hub.h"
#include "server/status_notice.h"

// One wake-up on its way at most, however often it is asked for before the
// woken thread takes what was handed over.
class WakeOnce {
public:
    // Any thread: true when a wake-up must be posted (none is on its way).
    bool ask() { return !pending_.exchange(true); }
    // The woken thread, before it looks at what was handed over: a later
    // ask posts a wake-up again.
    void taken() { pending_ = false; }

private:
    std::atomic<bool> pending_{false};
};

// A value handed from one thread to another that only ever shows the newest:
// each offer replaces the one not yet taken.
template <typename T>
class LatestValue {
public:
    // Any thread: true when the reader must be woken.
    bool offer(T value) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            value_ = std::move(value);
        }
        return wake_.ask();
    }
    // The reader's thread, on its wake-up: the newest value, if one came
    // since the last take.
    std::optional<T> take() {
        wake_.taken();
        std::optional<T> value;
        const std::lock_guard<std::mutex> lock(mutex_);
        value.swap(value_);
        return value;
    }

private:
    WakeOnce wake_;
    std::mutex mutex_;
    std::optional<T> value_;
};

// What one run of the control port's commands left.
struct ControlRun {
    bool busy = false;    // a command is in progress
    bool behind = false;  // the run stopped with steps still due
    std::string holder;   // the controller holding the arm; empty when none
};

enum class NextControlRun {
    none,
    when_idle,   // as soon as the window's own events are handled
    next_frame,  // a frame later
};

// Steps still due run again once the window's events are handled (a run
// never starves the window); a command in progress a frame later.
NextControlRun next_control_run(const ControlRun& run);

// The toolkit, as the hand-offs use it.
class WindowScheduler {
public:
    enum class Wake { control, notice, counts };
    virtual ~WindowScheduler() = default;
    // Any thread: the window thread is to call WindowHandoffs::woken(which).
    virtual void wake(Wake which) = 0;
    // The next control run, in place of any planned.
    virtual void schedule_control(NextControlRun next) = 0;
    // The notice line's clearing, due in ms from now (none: nothing to
    // clear); from_timer: asked by the clearing timer itself.
    virtual void schedule_notice_clear(std::optional<uint32_t> ms, bool from_timer) = 0;
};

// The window's lines; each is empty until the window exists.
struct WindowLines {
    // "Controlled from ADDR" (empty: nobody) in the window and to pages.
    std::function<void(const std::string& holder)> controller;
    std::function<void(const std::string& text)> notice;
    std::function<void(const ViewerCounts& counts)> viewers;
};

class WindowHandoffs {
public:
    // clock: milliseconds on the program's clock.
    WindowHandoffs(WindowScheduler& scheduler, std::function<uint32_t()> clock)
        : scheduler_(scheduler), clock_(std::move(clock)) {}

    // Set once the window and the executor exist, before the network thread starts.
    WindowLines lines;
    std::function<ControlRun(uint32_t now)> run_commands;

    // --- Any thread (the network thread) ---
    void commands_arrived();  // the mailbox has something for the window
    void network_notice(std::string text);
    void counts_changed(const ViewerCounts& counts);

    // --- The window thread ---
    // Runs the commands now (a wake-up, a frame, a Shift press, Release)
    // and plans the next run.
    void run_control();
    // Shows text on the notice line for its time.
    void notify(const std::string& text);
    void woken(WindowScheduler::Wake which);
    void notice_clear_due();

private:
    WindowScheduler& scheduler_;
    std::function<uint32_t()> clock_;
    WakeOnce commands_;
    LatestValue<std::string> network_notice_;
    LatestValue<ViewerCounts> counts_;
    StatusNotice notice_;
};
