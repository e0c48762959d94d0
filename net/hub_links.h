// What a viewer's session on the network thread needs of the room it joins:
// the hub, the hub's clock and the pass that follows every call into the hub.
// The TCP viewers and the web view's pages share it.
#pragma once

#include <cstdint>
#include <functional>

#include "hub/viewer_hub.h"

struct HubLinks {
    ViewerHub& hub;
    std::function<uint32_t()> clock;    // the hub's ticks
    std::function<void()> after_event;  // runs after every call into the hub
};
