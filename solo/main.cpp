// tintlimb: a single-window painter. Six buttons turn the arm's joints a degree
// at a time, a push or drag on the canvas sends the brush tip to the pointer,
// and the Paint button puts the brush down or lifts it.
#include <FL/Fl.H>

#include "platform/console.h"
#include "platform/display.h"
#include "solo/painter.h"
#include "solo/painter_window.h"

namespace {

// Every move ends by showing the new pose at once; pending events are handled
// here too, after the move has finished changing the model.
class ToolkitDisplay final : public DisplayRefresh {
public:
    void refresh() override {
        Fl::redraw();
        Fl::check();
    }
};

StdoutConsole console;
ToolkitDisplay refresher;

}  // namespace

int main(int, char**) {
    static Painter painter(console, refresher);
    Fl_Window* window = buildPainterWindow(painter);
    window->show();
    return Fl::run();
}
