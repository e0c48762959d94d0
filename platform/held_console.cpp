/*
 * Appends text to one string while holding, and otherwise passes it straight on.
 */
#include "platform/held_console.h"

void HeldConsole::write(std::string_view text) {
    if (holding_)
        held_.append(text);
    else
        out_.write(text);
}

void HeldConsole::release() {
    holding_ = false;
    if (held_.empty()) return;
    out_.write(held_);
    held_.clear();
}
