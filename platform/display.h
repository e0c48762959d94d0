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

// Holds the refreshes back while many moves are made in one go, then makes
// one: the steps of a controller's motion that fall in one frame.
class HeldRefresh final : public DisplayRefresh {
public:
    explicit HeldRefresh(DisplayRefresh& display) : display_(display) {}
    void refresh() override {
        if (held_)
            pending_ = true;
        else
            display_.refresh();
    }
    void hold() { held_ = true; }
    // Makes the refresh held back, if any.
    void release() {
        held_ = false;
        if (pending_) {
            pending_ = false;
            display_.refresh();
        }
    }

private:
    DisplayRefresh& display_;
    bool held_ = false;
    bool pending_ = false;
};
