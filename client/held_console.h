// The client's console: lines go straight on, except while a receive is being
// applied, when they are held and written together once it is done. A burst of
// 100,000 messages prints some 300,000 lines; one write per receive instead of
// one per line keeps the console from costing more than the messages.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

class HeldConsole final : public Console {
public:
    explicit HeldConsole(Console& out) : out_(out) {}

    void write(std::string_view text) override;

    // From hold() to release(), lines are kept in order; release() writes
    // them in one go.
    void hold() { holding_ = true; }
    void release();

private:
    Console& out_;
    bool holding_ = false;
    std::string held_;
};
