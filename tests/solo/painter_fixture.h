// A painter wired to a captured console and a refresh counter, plus the small
// helpers the painter tests share (turns_in reads the transcript).
#pragma once

#include <cmath>

#include "solo/painter.h"
#include "tests/support/transcript.h"

struct CapturedPainter {
    CapturedConsole console;
    CountingDisplay display;
    Painter painter{console, display};

    const LinkSegment& link(int k) const { return painter.arm.links[k]; }
    const LinkSegment& brush() const { return painter.arm.brushLink(); }
};

inline double linkLength(const LinkSegment& l) { return std::hypot(l.endX - l.startX, l.endY - l.startY); }
