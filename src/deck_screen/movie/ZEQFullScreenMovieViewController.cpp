/*
 * Switches the shared audio session to playback once the movie screen has appeared and to solo
 * ambient when it is about to go, each time after the base class has done its part.
 */
#include "ZEQFullScreenMovieViewController.h"

#include "ZEQAudioSession.h"

std::shared_ptr<ZEQFullScreenMovieViewController> ZEQFullScreenMovieViewController::make()
{
    auto screen = std::make_shared<ZEQFullScreenMovieViewController>(Key{});
    screen->initWithCoder();
    return screen;
}

void ZEQFullScreenMovieViewController::viewDidAppear(bool animated)
{
    ZEQMovieViewController::viewDidAppear(animated);
    ZEQAudioSession::sharedInstance().setCategory(ZEQAudioSessionCategoryPlayback);
}

void ZEQFullScreenMovieViewController::viewWillDisappear(bool animated)
{
    ZEQMovieViewController::viewWillDisappear(animated);
    ZEQAudioSession::sharedInstance().setCategory(ZEQAudioSessionCategorySoloAmbient);
}
