// A console that never makes its caller wait for standard output: lines go
// into a bounded buffer that a thread of its own writes out. When nobody
// reads the output (a pipe left unread), the buffer fills, the excess is
// dropped and a line says how many were lost; the callers (the window, the
// network thread) go on as before. Lines of a kind that a flood of
// connections repeats are held back beyond a few a second, and a line says
// how many of each kind were held back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/console.h"

class QueuedConsole final : public Console {
public:
    // sink: where the lines go, written by this console's thread only;
    // capacity: the most bytes waiting; clock: milliseconds, for the pace of
    // the limited lines.
    explicit QueuedConsole(Console& sink, std::size_t capacity = 256 * 1024, std::function<uint32_t()> clock = nullptr);
    // Writes what is waiting, giving a sink that does not take it a second
    // at most.
    ~QueuedConsole() override;
    QueuedConsole(const QueuedConsole&) = delete;
    QueuedConsole& operator=(const QueuedConsole&) = delete;

    void write(std::string_view text) override;
    void write_limited(LineKind kind, std::string_view text) override;

    // Whether everything written so far (and every count due) has reached the
    // sink within timeout_ms milliseconds. For tests.
    bool drained_within(uint32_t timeout_ms);

private:
    struct State;
    std::shared_ptr<State> state_;
};
