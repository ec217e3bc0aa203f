/*
 * Prepares the window and the temporary folder at launch and later ends the process. The end runs
 * through killApp, which on the main thread lets finishWork wait for background work and write the
 * defaults before the exit. The store page and the cover renderer are looked up only when asked
 * for.
 */
#include "ZEQAppDelegate.h"

#include "UIScreen.h"
#include "UIWindow.h"
#include "UIDevice+UIQPlatform.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDeckCustomCoverTemplateViewController.h"
#include "ZEQDefaultImageWindow.h"
#include "ZEQLog.h"
#include "ZEQQueue.h"
#include "ZEQShutdown.h"
#include "ZEQUserDefaults.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

std::string ZEQAppDisplayName()
{
    return "Tamlo";
}

bool ZEQAppDelegate::applicationDidFinishLaunching(ui::Application&, const ZEQDictionary&)
{
    ui::Rect screen = ui::Screen::main().bounds();
    if (auto& mainWindow = window()) {
        // A prefix test. The shorter side becomes the width: a 1024 by 768 screen gives a frame of
        // 768 by 1024.
        if (UIDevice::modelName().rfind("iPad", 0) == 0)
            mainWindow->setFrame({0, 0, std::min(screen.width(), screen.height()), std::max(screen.width(), screen.height())});
        // The interface is laid out on a canvas 320 points wide; the window scales it to the
        // screen's width.
        double scale = screen.width() / 320.0;
        // A screen 375 points wide gives 375 / 320, about 1.17, for both axes, so proportions
        // hold.
        mainWindow->setTransform(ui::AffineTransform::makeScale(scale, scale));
    }
    ZEQDefaultImageWindow::showDefaultImageWindowAnimated(false);
    ZEQUserDefaults::standardUserDefaults().registerDefaults({{kShouldDisplayTermsInGamePlayKey, ZEQValue(0LL)}});
    cleanupTemporaryVideoFiles();
    return true;
}

void ZEQAppDelegate::cleanupTemporaryVideoFiles()
{
    const std::string folder = ZEQAppEnvironment::shared().temporaryPath();
    std::error_code error;
    // With the error code, a folder that cannot be opened is logged here instead of throwing
    // during launch.
    fs::directory_iterator entries(folder, error);
    if (error) {
        ZEQLog("Error occurred while attempting to clean temporary video files directory - " + error.message());
        return;
    }
    // Collected first, because it is unspecified whether a directory iterator notices files
    // removed while it runs.
    std::vector<fs::path> movies;
    for (const auto& entry : entries)
        if (entry.path().extension() == ".m4v")
            movies.push_back(entry.path());
    for (const auto& movie : movies) {
        // One code per file, so a failed removal is logged and the next file is still tried.
        std::error_code removal;
        fs::remove(movie, removal);
        ZEQLog("Removing video file: " + movie.string() + " - error: " + (removal ? removal.message() : "(null)"));
    }
}

void ZEQAppDelegate::killApp()
{
    // The wait runs the main queue, which only the main thread can do.
    if (ZEQQueue::isMainThread())
        finishWork();
    else
        ZEQLog("The game was ended off the main thread; background work was not waited for.");
    // _Exit runs no static destructors or exit handlers and need not flush streams, so buffered
    // output is written out first.
    std::fflush(nullptr);
    std::_Exit(0);
}

bool ZEQAppDelegate::finishWork(double limitSeconds)
{
    // Must come before the write below, so that changes made by ending work are included.
    const ZEQShutdown::Result result = ZEQShutdown::quit(limitSeconds);
    // Every change is written when it is made; this last write keeps the file whole even if a
    // change came in while the background work ended.
    ZEQUserDefaults::standardUserDefaults().synchronize();
    return result.finishedInTime;
}

std::string ZEQAppDelegate::storePageAddress() const
{
    // A set address wins even when it is empty, which turns the opening off.
    if (m_storePageAddress)
        return *m_storePageAddress;
    const ZEQValue value = ZEQAppEnvironment::shared().objectForInfoDictionaryKey("ZEQOtherAppStorePageURL");
    return value.isString() ? value.asString() : std::string();
}

void ZEQAppDelegate::alertViewClickedButtonAtIndex(ui::AlertView& alert, long buttonIndex)
{
    if (buttonIndex != alert.firstOtherButtonIndex())
        return;
    std::string address = storePageAddress();
    if (address.empty()) {
        ZEQLog("No store page address is set; nothing is opened.");
        return;
    }
    ui::Application::shared().openURL(address);
}

ZEQCustomCoverImageCreationBlock ZEQAppDelegate::deckCustomCoverCreationBlock()
{
    // Made on the first request and then reused; callers get a copy of the function object.
    if (!m_coverRenderer)
        m_coverRenderer = ZEQDeckCustomCoverTemplateViewController::coverRenderer();
    return m_coverRenderer;
}
