/*
 * Formats the viewer counts as one line, leaving out the breakdown by kind when nobody watches.
 */
#include "server/viewer_status.h"

std::string viewer_status_text(const ViewerCounts& counts) {
    std::string text = "Viewers: " + std::to_string(counts.total());
    if (counts.total() == 0) return text;
    return text + " (" + std::to_string(counts.desktop) + " desktop, " + std::to_string(counts.browser) + " browser)";
}
