// The line of the server's window that says who watches.
#pragma once

#include <string>

#include "hub/viewer_hub.h"

// "Viewers: 0", or "Viewers: 3 (2 desktop, 1 browser)".
std::string viewer_status_text(const ViewerCounts& counts);
