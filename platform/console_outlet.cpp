#include "platform/console_outlet.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/line_rate.h"
#include "platform/ticks.h"

namespace {

constexpr std::size_t kKinds = 3;

std::size_t kind_index(LineKind kind) { return static_cast<std::size_t>(kind); }

// The line that reports the lines of a kind held back.
std::string held_line(LineKind kind, std::size_t count) {
    const char* what = kind == LineKind::refused ? "connections refused"
                       : kind == LineKind::left  ? "viewers left"
                                                 : "connections closed";
    return "... and " + std::to_string(count) + " more " + what + "\n";
}

}  // namespace

// Shared with the writing thread, which may outlive the console when its
// sink is stuck at exit.
struct QueuedConsole::State {
    Console& sink;
    std::size_t capacity;
    std::function<uint32_t()> clock;
    std::mutex mutex;
    std::condition_variable changed;
    std::string waiting;      // lines not yet handed to the sink
    std::size_t dropped = 0;  // lines lost to a full buffer since the last notice
    bool writing = false;     // the thread is handing lines to the sink
    bool stopping = false;
    bool finished = false;
    std::array<LineRate, kKinds> rates{};

    State(Console& sink, std::size_t capacity, std::function<uint32_t()> clock)
        : sink(sink), capacity(capacity), clock(std::move(clock)) {}

    // Under the lock.
    void add(std::string_view text) {
        if (waiting.size() + text.size() > capacity) {
            ++dropped;
            return;
        }
        waiting.append(text);
        changed.notify_all();
    }

    // Under the lock: the counts of held lines that are due, into waiting.
    // Returns when the next one is due, if any.
    std::optional<uint32_t> report_due_counts() {
        const uint32_t now = clock();
        std::optional<uint32_t> next;
        for (std::size_t i = 0; i < kKinds; ++i) {
            const std::optional<uint32_t> due = rates[i].report_due();
            if (!due) continue;
            if (static_cast<int32_t>(now - *due) >= 0) {
                add(held_line(static_cast<LineKind>(i), rates[i].take_held()));
            } else if (!next || static_cast<int32_t>(*due - *next) < 0) {
                next = due;
            }
        }
        return next;
    }

    bool idle() const {
        if (!waiting.empty() || dropped != 0 || writing) return false;
        for (const LineRate& rate : rates)
            if (rate.report_due()) return false;
        return true;
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            const std::optional<uint32_t> next = report_due_counts();
            if (waiting.empty() && dropped == 0) {
                if (stopping) break;
                // A held count comes due with the clock alone: look again in
                // a little while. Otherwise sleep until a line arrives.
                if (next)
                    changed.wait_for(lock, std::chrono::milliseconds(50));
                else
                    changed.wait(lock);
                continue;
            }
            std::string lines;
            lines.swap(waiting);
            const std::size_t lost = dropped;
            dropped = 0;
            writing = true;
            lock.unlock();
            if (!lines.empty()) sink.write(lines);
            if (lost != 0) {
                const std::string notice = std::to_string(lost) + " console lines dropped: the output was not read\n";
                sink.write(notice);
            }
            lock.lock();
            writing = false;
            changed.notify_all();
        }
        finished = true;
        changed.notify_all();
    }
};

QueuedConsole::QueuedConsole(Console& sink, std::size_t capacity, std::function<uint32_t()> clock)
    : state_(std::make_shared<State>(sink, capacity, clock ? std::move(clock) : ticks_since_start)) {
    std::thread([state = state_] { state->run(); }).detach();
}

QueuedConsole::~QueuedConsole() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    // Counts still held back are written now rather than a second later.
    for (std::size_t i = 0; i < kKinds; ++i)
        if (const std::size_t held = state_->rates[i].take_held())
            state_->add(held_line(static_cast<LineKind>(i), held));
    state_->stopping = true;
    state_->changed.notify_all();
    state_->changed.wait_for(lock, std::chrono::seconds(1), [this] { return state_->finished; });
}

void QueuedConsole::write(std::string_view text) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->add(text);
}

void QueuedConsole::write_limited(LineKind kind, std::string_view text) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    LineRate& rate = state_->rates[kind_index(kind)];
    if (!rate.admit(state_->clock())) return;
    if (const std::size_t held = rate.take_held()) state_->add(held_line(kind, held));
    state_->add(text);
}

bool QueuedConsole::drained_within(uint32_t timeout_ms) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.notify_all();
    return state_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return state_->idle(); });
}
