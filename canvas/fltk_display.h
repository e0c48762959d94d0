// The refresh that ends every move in the arm programs: mark every window for
// a full redraw, then let the toolkit draw and handle pending events before
// the move's caller goes on.
#pragma once

#include "platform/display.h"

class FltkDisplay final : public DisplayRefresh {
public:
    void refresh() override;
};
