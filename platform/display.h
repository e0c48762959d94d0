// The refresh that ends every move: the program wires it to the toolkit
// (mark all windows for redraw, then let the toolkit draw and handle pending
// events); tests count the calls.
#pragma once

class Display {
public:
    virtual ~Display() = default;
    virtual void refresh() = 0;
};

class CountingDisplay final : public Display {
public:
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};
