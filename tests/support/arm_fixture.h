// A session wired to a captured console and a refresh counter.
#pragma once

#include <gtest/gtest.h>

#include "arm/arm_session.h"

struct CapturedSession {
    CapturedConsole console;
    CountingDisplay display;
    ArmSession session{console, display};

    // Forgets what the start-up printed and refreshed.
    void reset_outputs() {
        console.clear();
        display.refreshes = 0;
    }
};
