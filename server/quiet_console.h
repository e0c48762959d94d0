// The console of `--quiet`: the lines about people and programs (viewers,
// controllers, refusals, failures, saved files) go on, the lines every move
// prints are dropped. Each write is judged alone, so one console may serve
// every thread as its sink does.
#pragma once

#include <string_view>

#include "platform/console.h"

// Whether a write is one of the lines every move, step or send prints: a
// turn's "rotate ... along ... axis", a dot's "added in drawing 0", a
// reach's "pos : ", "Recieved" and "THes" lines, "Begin painting" and "End
// painting", the state echoed as its message, and "Sent N bytes".
bool is_move_line(std::string_view text);

class QuietConsole final : public Console {
public:
    // quiet false: everything goes on, exactly as written.
    QuietConsole(Console& out, bool quiet) : out_(out), quiet_(quiet) {}

    void write(std::string_view text) override {
        if (!quiet_ || !is_move_line(text)) out_.write(text);
    }
    void write_limited(LineKind kind, std::string_view text) override { out_.write_limited(kind, text); }

private:
    Console& out_;
    bool quiet_;
};
