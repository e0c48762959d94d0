// The window of the arm programs: double-buffered, so that a frame is shown
// only once it is drawn whole, repainted whole on every expose, and saved as
// a picture on Ctrl+S (and, where the program wants it, clears its picture
// on Ctrl+N).
//
// After an expose, FLTK repaints only the children whose boxes meet the
// exposed area. The widget that draws the trail and the arm keeps a tiny box
// of its own in the window's corner but paints across the whole canvas, so a
// window passing over the canvas would take the trail and the arm with it.
// Drawing the whole window again gives exactly the picture of a full redraw.
#pragma once

#include <functional>

#include <FL/Fl_Double_Window.H>

class ArmWindow : public Fl_Double_Window {
public:
    using Fl_Double_Window::Fl_Double_Window;

    // Runs on Ctrl+S; no other key or click reaches it.
    std::function<void()> on_save_key;
    // Runs on Ctrl+N when set; without it Ctrl+N goes on as any other key.
    std::function<void()> on_clear_key;

protected:
    void draw() override;
    int handle(int event) override;
};
