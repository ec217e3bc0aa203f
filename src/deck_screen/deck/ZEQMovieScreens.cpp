/*
 * Fills the storyboard's registry with factories, so that screens can later be asked for by
 * storyboard name and identifier. Five of the simple screens and the card grid get their factory
 * here, while the deck, camera and selector classes register themselves. The deck screen fetches
 * its children through this registry when its view has loaded, so the registration has to run
 * before that.
 */
#include "ZEQMovieScreens.h"

#include "UIStoryboard.h"
#include "ZEQCamViewController.h"
#include "ZEQCardCollectionViewController.h"
#include "ZEQCardViewController.h"
#include "ZEQDeckDescriptionViewController.h"
#include "ZEQDeckSelectorViewController.h"
#include "ZEQDeckViewController.h"
#include "ZEQFullScreenMovieViewController.h"
#include "ZEQMovieViewController.h"
#include "ZEQRecordedMovieViewController.h"
#include "ZEQResultCollectionViewController.h"
#include "ZEQShellScreens.h"

void ZEQRegisterMovieScreens()
{
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, "ZEQMovieViewController",
                                           [] { return ZEQMovieViewController::make(); });
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, "ZEQFullScreenMovieViewController",
                                           [] { return ZEQFullScreenMovieViewController::make(); });
    // The literal must equal the class's kStoryboardIdentifier, by which the deck screen looks
    // this paper up; if they differ, the lookup does not find the factory.
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, "ZEQRecordedMovieViewController",
                                           [] { return ZEQRecordedMovieViewController::make(); });
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, "ZEQResultCollectionViewController",
                                           [] { return ZEQResultCollectionViewController::make(); });
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, ZEQCardCollectionViewController::kStoryboardIdentifier,
                                           [] { return ZEQCardCollectionViewController::make(); });
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, "ZEQDeckDescriptionViewController",
                                           [] { return ZEQDeckDescriptionViewController::make(); });
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, "ZEQCardViewController",
                                           [] { return ZEQCardViewController::make(); });
    ZEQDeckViewController::registerScreen();
    // The class registers itself because the deck screen asks for the camera under
    // ZEQCamViewController's own interface file name, not the main storyboard.
    ZEQCamViewController::registerInterfaceFile();
    ZEQDeckSelectorViewController::registerScreens();
}
