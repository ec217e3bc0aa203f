#pragma once

#include "UIGeometry.h"

namespace ui {

enum class InterfaceOrientation { Portrait, LandscapeRight, LandscapeLeft };

// Which orientations a screen supports.
enum InterfaceOrientationMask : unsigned {
    OrientationMaskPortrait = 1 << 1,
    OrientationMaskLandscapeLeft = 1 << 4,
    OrientationMaskLandscapeRight = 1 << 3,
    OrientationMaskLandscape = OrientationMaskLandscapeLeft | OrientationMaskLandscapeRight,
    OrientationMaskAll = OrientationMaskPortrait | OrientationMaskLandscape,
};

// The device's screen, as the device profile of the environment describes it: its size in points
// (width and height swapped while the interface is in landscape) and its pixels per point.
class Screen {
public:
    static Screen& main();

    Rect bounds() const;
    // The canvas the interface is laid out on: the bounds of the application's main window, whose
    // transform scales it onto the screen (a 320-point-wide canvas on every device). The screen's
    // own bounds while there is no window yet (the key window stands in for the main window
    // before the application has launched, as in tests).
    Rect canvasBounds() const;
    double scale() const;
    InterfaceOrientation orientation() const { return m_orientation; }
    bool isLandscape() const { return m_orientation != InterfaceOrientation::Portrait; }
    // Turns the interface; the windows follow.
    void setOrientation(InterfaceOrientation orientation);

private:
    InterfaceOrientation m_orientation = InterfaceOrientation::Portrait;
};

} // namespace ui
