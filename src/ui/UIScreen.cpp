#include "UIScreen.h"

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

double Screen::scale() const
{
    return ZEQAppEnvironment::shared().deviceProfile().scale;
}

void Screen::setOrientation(InterfaceOrientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    for (Window* window : detail::allWindows())
        window->screenDidChangeOrientation();
    detail::screenOrientationChanged();
}

} // namespace ui
