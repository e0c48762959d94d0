/*
 * Turns the joints of the standalone painter's arm and records the dots its brush leaves.
 * rotateJoint works out the new pose and hands over to finishMove, which paints and refreshes
 * unless a reach is in progress.
 */
#include "solo/painter.h"

#include <array>
#include <optional>

CanvasPoint tipDot(const SegmentArm& arm) { return dot_at(arm.brushLink().endX, arm.brushLink().endY); }

void recordTipDot(Painter& painter, const char* line) {
    const CanvasPoint dot = tipDot(painter.arm);
    if (painter.paintDots.contains(dot)) return;
    painter.console.write(line);
    painter.paintDots.add(dot);
}

void rotateJoint(Painter& painter, double degrees, int32_t joint) {
    painter.console.print("rotate %f along %d axis\n", degrees, joint);

    if (joint >= 0 && joint <= 2) {
        // Joint k turns link k about its start and carries every link after it.
        auto& links = painter.arm.links;
        const double px = links[joint].startX;
        const double py = links[joint].startY;
        // New ends are gathered here before any link is written, because a refusal at an outer
        // link must leave the inner ones unmoved too. Joint 1, for example, fills entries 1 and 2
        // and leaves link 0 alone.
        std::array<std::optional<SegmentEnds>, 3> turned;
        bool refused = false;
        for (int k = joint; k < 3 && !refused; ++k) {
            turned[k] = rotateSegment(links[k], degrees, px, py);
            refused = !turned[k];
        }
        if (!refused) {
            for (int k = joint; k < 3; ++k) {
                links[k].startX = turned[k]->startX;
                links[k].startY = turned[k]->startY;
                links[k].endX = turned[k]->endX;
                links[k].endY = turned[k]->endY;
            }
        }
    }

    // Refused turns and unknown joints get here too, so a brush just put down can leave its dot
    // although the arm stayed still.
    finishMove(painter);
}

void finishMove(Painter& painter) {
    if (painter.reachInProgress) return;
    if (painter.painting) recordTipDot(painter, "added in drawing 0\n");
    painter.display.refresh();
}

void togglePainting(Painter& painter) {
    painter.painting = !painter.painting;
    painter.console.write(painter.painting ? "Begin painting\n" : "End painting\n");
}
