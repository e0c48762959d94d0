// The refresh that ends every move: the program wires it to the toolkit
// (mark all windows for redraw, then let the toolkit draw and handle pending
// events); tests count the calls.
#pragma once

class DisplayRefresh {  // not "Display": X11 headers take that name
public:
    virtual ~DisplayRefresh() = default;
    virtual void refresh() = 0;
};

class CountingDisplay final : public DisplayRefresh {
public:
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};
