/*
 * Derives the screen's size and scale from the device profile, whose width and height are the
 * portrait ones, and passes an orientation change on to the windows.
 */
#include "UIScreen.h"

#include "UIApplication.h"
#include "UIWindow.h"
#include "ZEQAppEnvironment.h"
#include "private/UIScreenHost.h"

namespace ui {

Screen& Screen::main()
{
    static Screen screen;
    return screen;
}

Rect Screen::bounds() const
{
    const auto& profile = ZEQAppEnvironment::shared().deviceProfile();
    if (isLandscape())
        return {0, 0, profile.screenHeightPoints, profile.screenWidthPoints};
    return {0, 0, profile.screenWidthPoints, profile.screenHeightPoints};
}

Rect Screen::canvasBounds() const
{
    if (const auto& delegate = Application::shared().delegate())
        if (const auto& window = delegate->window())
            return window->bounds();
    if (Window* window = detail::keyWindow())
        return window->bounds();
    return bounds();
}

double Screen::scale() const
{
    return ZEQAppEnvironment::shared().deviceProfile().scale;
}

void Screen::setOrientation(InterfaceOrientation orientation)
{
    if (orientation == m_orientation)
        return;
    // Stored before the windows are told, so that a window asking for bounds() in its handler gets
    // the turned size: a 320 by 568 profile then answers 568 by 320.
    m_orientation = orientation;
    for (Window* window : detail::allWindows())
        window->screenDidChangeOrientation();
    detail::screenOrientationChanged();
}

} // namespace ui
