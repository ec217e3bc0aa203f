/*
 * Registers four view controllers with the main storyboard, each under its identifier. Only the
 * factories are stored here; a controller is made when its factory is called.
 */
#include "ZEQMovieScreens.h"

#include "UIStoryboard.h"
#include "ZEQFullScreenMovieViewController.h"
#include "ZEQMovieViewController.h"
#include "ZEQRecordedMovieViewController.h"
#include "ZEQResultCollectionViewController.h"
#include "ZEQShellScreens.h"

// Has to run before one of these screens is asked for by identifier, and the strings must match
// those used in the request.
void ZEQRegisterMovieScreens()
{
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, "ZEQMovieViewController",
                                           [] { return ZEQMovieViewController::make(); });
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, "ZEQFullScreenMovieViewController",
                                           [] { return ZEQFullScreenMovieViewController::make(); });
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, "ZEQRecordedMovieViewController",
                                           [] { return ZEQRecordedMovieViewController::make(); });
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, "ZEQResultCollectionViewController",
                                           [] { return ZEQResultCollectionViewController::make(); });
}
