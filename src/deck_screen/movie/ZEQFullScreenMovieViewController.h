#pragma once

// The movie screen with the playback sound category while it is shown.

#include "ZEQMovieViewController.h"

class ZEQFullScreenMovieViewController : public ZEQMovieViewController {
public:
    static constexpr const char* kStoryboardIdentifier = "ZEQFullScreenMovieViewController";
    static std::shared_ptr<ZEQFullScreenMovieViewController> make();
    using ZEQMovieViewController::ZEQMovieViewController;

    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
};
