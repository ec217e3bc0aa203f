#pragma once

#include "UIGeometry.h"
#include "UIResponder.h"
#include "ZEQImage.h"

#include <string>

namespace ui {
class View;
class Window;
}

// Helpers for tests of screens: stepped time, images of what is shown, and input as the user
// would give it (through the screen's widget, as real mouse and key events).
namespace ui::Testing {

// Moves the shared virtual clock (a ZEQScopedVirtualClock must be installed) forward in frames,
// and after each frame runs the due timers, the animations, the display links and the main queue.
void advance(double seconds, double frameSeconds = 1.0 / 60.0);
// One animation tick at the current time, then the main queue.
void tick();

// Everything shown on the screen (the visible windows in order), at the given scale (0: the
// screen's).
ZEQImage renderScreen(double scale = 0);

// The screen's own widget as it paints itself on the desktop (every window, through the same
// drawing as the player's window), at `zoom` device pixels a point (0: the zoom it has); empty
// when there is no widget.
ZEQImage paintScreenWidget(double zoom = 0);
// The widget's own paint, done now into its window's pixels, as the screen paints a frame (for
// benchmarks: no picture is made or answered). False without a widget.
bool drawScreenWidget(double zoom = 0);

// The screen's desktop window in the desktop's pixels (its frame's top-left and its inner size),
// and placing it as a window manager would.
Rect screenWindowFrame();
void placeScreenWindow(Point topLeft);

bool writePNG(const ZEQImage& image, const std::string& path);
ZEQImage readPNG(const std::string& path);

struct ImageDifference {
    bool sameSize = false;
    double differingFraction = 1; // pixels whose channels differ by more than the tolerance
    int largestChannelDifference = 255;
};
ImageDifference compare(const ZEQImage& a, const ZEQImage& b, int channelTolerance);
// The share of the pixels of a rectangle (in `a`'s pixels; what lies outside either image does not
// count) whose red, green or blue differ by more than the tolerance between two pictures.
double differingShare(const ZEQImage& a, const ZEQImage& b, Rect pixels, int channelTolerance);

// A click at a point of a visible window (window coordinates), or of a view in one.
void click(Window& window, Point location, unsigned modifiers = ModifierNone);
void tap(View& view, Point location);
void tap(View& view); // at its centre
// Two clicks in quick succession, as the desktop sends them (the second as a double click).
void doubleTap(View& view, Point location);
// Presses at `from`, moves in steps to `to`, releases there (the view's coordinates).
void drag(View& view, Point from, Point to, int steps = 8);
// A key press with the text it types; the clipboard commands are sent as the desktop's shortcuts
// (Ctrl+C and so on).
void pressKey(Key key, const std::string& text = {}, unsigned modifiers = ModifierNone);
// What an input method sends while the user composes: the composition so far, or the text it
// commits (see InputMethodEdit; the replaced stretch counts characters around the caret).
void inputMethod(const std::string& preedit, const std::string& commit = {}, long replacementStart = 0, std::size_t replacementLength = 0);

// The parts of a drag one by one (the view's coordinates), so that a test can let time pass
// between them (a long press), or hold modifier keys (see numberOfTouchesForModifiers).
void press(View& view, Point location, unsigned modifiers = ModifierNone);
void moveTo(View& view, Point location, unsigned modifiers = ModifierNone);
void release(View& view, Point location, unsigned modifiers = ModifierNone);
// Turns the mouse wheel over a point of the view by whole notches (positive: away from the user,
// which moves the content down).
void scrollWheel(View& view, Point location, int notchesX, int notchesY);

} // namespace ui::Testing
