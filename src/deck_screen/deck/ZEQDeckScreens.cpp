/*
 * Hands the storyboard factory a function per screen class, so that naming an identifier is enough
 * to get a screen made by its own make(). Six screens share one template; the deck screen, the
 * deck picker and the camera go through static functions of their own.
 */
#include "ZEQDeckScreens.h"

#include "UIStoryboard.h"
#include "ZEQCamViewController.h"
#include "ZEQCardCollectionViewController.h"
#include "ZEQCardViewController.h"
#include "ZEQDeckDescriptionViewController.h"
#include "ZEQDeckSelectorViewController.h"
#include "ZEQDeckViewController.h"
#include "ZEQFullScreenMovieViewController.h"
#include "ZEQRecordedMovieViewController.h"
#include "ZEQResultCollectionViewController.h"
#include "ZEQShellScreens.h"

namespace {

// Screen needs a static kStoryboardIdentifier and a static make(); a class without either fails to
// compile here.
template <class Screen>
void registerDeckScreen()
{
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, Screen::kStoryboardIdentifier, [] { return Screen::make(); });
}

} // namespace

void ZEQRegisterDeckScreens()
{
    ZEQDeckViewController::registerScreen();
    registerDeckScreen<ZEQDeckDescriptionViewController>();
    registerDeckScreen<ZEQCardCollectionViewController>();
    registerDeckScreen<ZEQCardViewController>();
    registerDeckScreen<ZEQResultCollectionViewController>();
    registerDeckScreen<ZEQRecordedMovieViewController>();
    registerDeckScreen<ZEQFullScreenMovieViewController>();
    ZEQDeckSelectorViewController::registerScreens();
    ZEQCamViewController::registerInterfaceFile();
}
