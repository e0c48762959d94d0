/*
 * Reads a window's pixels back and passes them, with the current time, to the snapshot code, then
 * prints its report.
 */
#include "canvas/window_picture.h"

#include <ctime>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

RgbPicture read_window_picture(Fl_Window& window) {
    Fl::flush();
    window.make_current();
    RgbPicture picture{window.w(), window.h(), {}};
    // Given no buffer, fl_read_image allocates one that must be freed with delete[]; if it returns
    // null, rgb stays empty.
    uchar* pixels = fl_read_image(nullptr, 0, 0, picture.width, picture.height);
    if (pixels) {
        picture.rgb.assign(pixels, pixels + static_cast<std::size_t>(picture.width) * picture.height * 3);
        delete[] pixels;
    }
    return picture;
}

void save_window_picture(Fl_Window& window, const std::string& program, Console& console) {
    const SnapshotOutcome outcome = save_snapshot(read_window_picture(window), program, std::time(nullptr));
    console.write(snapshot_report(outcome) + "\n");
}
