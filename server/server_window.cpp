#include "server/server_window.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>

#include "canvas/canvas_window.h"

namespace {

struct JointButton {
    int x, y;
    const char* label;
    int axis;
    double delta;
};

struct JogButton {
    int x, y;
    const char* label;
    double dx, dy;
};

// The two tables keep one row of buttons per line.
// clang-format off

// Joint 1 in the bottom row; minus turns counter-clockwise.
const JointButton kJointButtons[] = {
    {300, 615, "J1 -", 0, +1.0}, {350, 615, "J1 +", 0, -1.0},
    {300, 585, "J2 -", 1, +1.0}, {350, 585, "J2 +", 1, -1.0},
    {300, 555, "J3 -", 2, +1.0}, {350, 555, "J3 +", 2, -1.0},
};

// A cross around (590, 585).
const JogButton kJogButtons[] = {
    {565, 585, "Left", -1, 0}, {615, 585, "Right", +1, 0},
    {590, 615, "Down", 0, -1}, {590, 555, "Up", 0, +1},
};

// clang-format on

// A button of the tables that knows its row; the callbacks get the panel
// as their user data.
template <typename Row>
class RowButton final : public Fl_Button {
public:
    explicit RowButton(const Row& row_) : Fl_Button(row_.x, row_.y, 50, 30, row_.label), row(row_) {}
    const Row& row;
};

ServerPanel& panel_of(void* data) { return *static_cast<ServerPanel*>(data); }

void on_joint(Fl_Widget* widget, void* panel) {
    const JointButton& button = static_cast<RowButton<JointButton>*>(widget)->row;
    press_joint_button(panel_of(panel), button.axis, button.delta);
}

void on_jog(Fl_Widget* widget, void* panel) {
    const JogButton& button = static_cast<RowButton<JogButton>*>(widget)->row;
    press_jog_button(panel_of(panel), button.dx, button.dy);
}

void on_paint(Fl_Widget*, void* panel) { toggle_painting(panel_of(panel)); }
void on_delay(Fl_Widget*, void* panel) { toggle_delay(panel_of(panel)); }
void on_clear(Fl_Widget*, void* panel) { press_clear(panel_of(panel)); }
void on_release(Fl_Widget*, void* panel) {
    if (panel_of(panel).release_controller) panel_of(panel).release_controller();
}

}  // namespace

ServerWindow build_server_window(ServerPanel& panel) {
    ArmWindow* window = build_canvas_window("Tintlimb 3.0 Server", "background.png", panel.session);
    for (const JointButton& b : kJointButtons) (new RowButton<JointButton>(b))->callback(on_joint, &panel);
    for (const JogButton& b : kJogButtons) (new RowButton<JogButton>(b))->callback(on_jog, &panel);
    auto* paint = new Fl_Check_Button(465, 565, 60, 30, "Paint");
    paint->labelcolor(FL_WHITE);
    paint->callback(on_paint, &panel);
    auto* delay = new Fl_Check_Button(465, 605, 60, 30, "Delay");
    delay->labelcolor(FL_WHITE);
    delay->callback(on_delay, &panel);
    // Below the canvas rows that viewers show, in the free space left of the
    // joint buttons (right of the jog buttons are the two status lines).
    (new Fl_Button(230, 555, 60, 30, "Clear"))->callback(on_clear, &panel);
    window->on_clear_key = [&panel] { press_clear(panel); };
    // Below the canvas rows that viewers show, right of the jog buttons.
    auto* controller = new Fl_Box(680, 600, 260, 30, "");
    controller->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    controller->labelcolor(FL_WHITE);
    auto* viewers = new Fl_Box(680, 570, 260, 30, "");
    viewers->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    viewers->labelcolor(FL_WHITE);
    // Under the Clear button, left of the joint buttons: free panel space.
    auto* release = new Fl_Button(230, 600, 60, 30, "Release");
    release->callback(on_release, &panel);
    release->hide();
    // The last row of the panel, below every button, wide enough for a
    // refusal naming two addresses.
    auto* notice = new Fl_Box(20, 652, 910, 30, "");
    notice->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    notice->labelcolor(FL_WHITE);
    window->end();
    return {window, paint, controller, viewers, release, notice};
}

void show_painting(ServerWindow& window, bool painting) { window.paint->value(painting ? 1 : 0); }

namespace {

// A label box draws no background: the window is drawn again under a new text.
void show_label(Fl_Box* box, Fl_Window* window, const std::string& text) {
    const char* shown = box->label();
    if (text == (shown ? shown : "")) return;
    box->copy_label(text.c_str());
    window->redraw();
}

}  // namespace

void show_viewers(ServerWindow& window, const std::string& text) { show_label(window.viewers, window.window, text); }

void show_controller(ServerWindow& window, const std::string& address) {
    show_label(window.controller, window.window, address.empty() ? std::string() : "Controlled from " + address);
    if (address.empty() == !window.release->visible()) return;
    if (address.empty())
        window.release->hide();
    else
        window.release->show();
    window.window->redraw();
}

void show_notice(ServerWindow& window, const std::string& text) { show_label(window.notice, window.window, text); }
