// A console whose lines go straight on, except while held, when they are kept
// and written together on release. The client holds it while a receive is
// applied (a burst of 100,000 messages prints some 300,000 lines), the server
// while a controller's steps are applied; one write per batch instead of one
// per line keeps the console from costing more than the moves. One thread
// only.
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
