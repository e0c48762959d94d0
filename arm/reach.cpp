#include "arm/reach.h"

#include "arm/canvas_point.h"

namespace {

// The lines a reach prints as it solves: each joint's turn as a turn by hand
// prints it, and joint 2's choice of side between joint 1's turn and its own.
void print_solution(Console& console, const ReachSolution& solution) {
    const auto print_turn = [&](int axis) {
        if (const std::optional<double>& degrees = solution.turns[static_cast<std::size_t>(axis)])
            console.print("rotate %f along %d axis\n", *degrees, axis);
    };
    print_turn(0);
    if (solution.side) {
        // Kept on purpose: the misspelt "Recieved" and the "THes" line are
        // printed exactly so, because the transcripts users and tests have
        // recorded from every earlier version compare these lines letter by
        // letter.
        console.print("Recieved %f %f\n", solution.side->target_degrees, solution.side->link_degrees);
        if (solution.side->ways) console.print("THes %f %f\n", (*solution.side->ways)[0], (*solution.side->ways)[1]);
    }
    print_turn(1);
    print_turn(2);
}

}  // namespace

void reach_to(ArmSession& session, double tx, double ty) {
    const ReachSolution solution = solve_reach(session.arm, {tx, ty});
    if (!solution.within_reach) {
        session.console.write("Impossible point\n");
        return;
    }
    print_solution(session.console, solution);
    // The whole motion is checked once all three joints are solved.
    if (report_blocked(session, solution.arm)) {
        session.display.refresh();
        return;
    }
    session.arm = solution.arm;
    if (session.painting) record_tip_dot(session, "added in moving\n");
    if (session.on_reached) session.on_reached();
    session.display.refresh();
}

bool drag_reaches(double x, double y) {
    static const double reach = full_reach(make_start_arm());
    return y >= 0 && x * x + y * y <= reach * reach;
}

void jog_tip(ArmSession& session, double dx, double dy) {
    const WorldPoint tip = session.arm.tip();
    reach_to(session, tip.x + dx, tip.y + dy);
}

void canvas_pointer(ArmSession& session, int event_x, int event_y) {
    const WorldPoint at = to_world({static_cast<double>(event_x), static_cast<double>(event_y)});
    const int x = static_cast<int>(at.x);
    const int y = static_cast<int>(at.y);
    session.console.print("pos : %d %d\n", x, y);
    if (y >= 0) reach_to(session, x, y);
}
