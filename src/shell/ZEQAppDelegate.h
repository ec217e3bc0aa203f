#pragma once

#include "UIAlertView.h"
#include "UIApplication.h"
#include "ZEQCustomCoverImageCreationBlock.h"
#include "ZEQShutdown.h"

#include <string>
#include "ZEQUserDefaultsKeys.h"

// The display name filled into the camera and microphone permission texts: the Tamlo edition's,
// in both editions.
std::string ZEQAppDisplayName();

// The application's delegate: the launch handler, the renderer of custom covers, the clean-up of
// left-over recordings and the end of the process. It reacts to none of the application's state
// changes: the screens do that themselves.
class ZEQAppDelegate : public ui::ApplicationDelegate, public ui::AlertViewDelegate {
public:
    static constexpr const char* kShouldDisplayTermsInGamePlayKey = ZEQUserDefaultsKey::ShouldDisplayTermsInGamePlay;

    // Scales the main window to the screen's width, puts up the launch lid, registers the
    // default of "ZEQShouldDisplayTermsInGamePlay" and removes left-over recordings.
    bool applicationDidFinishLaunching(ui::Application& application, const ZEQDictionary& launchOptions) override;

    // The application's one renderer of custom covers. It runs on the main thread and calls its
    // completion on a later turn of the main queue with the rendered cover.
    ZEQCustomCoverImageCreationBlock deckCustomCoverCreationBlock();
    // Deletes the files with the extension "m4v" in the container's temporary folder.
    void cleanupTemporaryVideoFiles();
    // Ends the process with exit status 0 once its work is finished in order (below). Off the
    // main thread it ends it at once.
    [[noreturn]] static void killApp();
    // Main thread: the orderly end of the game's work. Stops taking new work, waits a few seconds
    // at most for what runs in the background (running the main queue meanwhile), then writes
    // the user defaults once. Answers whether everything finished in time; when it did not, the
    // caller ends the process without destroying the static objects, which late work still uses.
    static bool finishWork(double limitSeconds = ZEQShutdown::kDefaultLimitSeconds);

    // A tap on the alert's first button other than cancel opens the store page of another
    // application of the maker.
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, long buttonIndex) override;
    // The address of that page: the Info.plist value "ZEQOtherAppStorePageURL" unless set.
    std::string storePageAddress() const;
    void setStorePageAddress(std::string address) { m_storePageAddress = std::move(address); }

private:
    std::optional<std::string> m_storePageAddress;
    ZEQCustomCoverImageCreationBlock m_coverRenderer;
};
