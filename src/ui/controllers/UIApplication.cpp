/*
 * Runs the application's life from launch to termination and opens web addresses. Launch,
 * background, foreground and termination each call the delegate; the last three also post a
 * notification after each delegate call. The state decides which moves are accepted: going to the
 * background is ignored when already there, and coming back is ignored from anywhere else. The
 * main window is reached through the delegate, which owns it.
 */
#include "UIApplication.h"

#include "UIScreen.h"
#include "UIStoryboard.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "ZEQLog.h"
#include "ZEQNotificationCenter.h"
#include "private/UIScreenHost.h"

#include <QDesktopServices>
#include <algorithm>
#include <QUrl>

namespace ui {

Application& Application::shared()
{
    static Application* application = new Application();
    return *application;
}

std::vector<Window*> Application::windows() const
{
    std::vector<Window*> windows = detail::allWindows();
    Window* main = m_delegate && m_delegate->window() ? m_delegate->window().get() : nullptr;
    auto it = std::find(windows.begin(), windows.end(), main);
    // Moves the main window to the front and keeps the others in order: with M as main, [A, M, B]
    // becomes [M, A, B].
    if (it != windows.end())
        std::rotate(windows.begin(), it, it + 1);
    return windows;
}

Window* Application::keyWindow() const
{
    return detail::keyWindow();
}

bool Application::launch(std::shared_ptr<ApplicationDelegate> delegate, const std::string& mainStoryboard,
                         const ZEQDictionary& launchOptions)
{
    m_delegate = std::move(delegate);
    m_state = ApplicationState::Active;
    auto window = std::make_shared<Window>();
    if (auto root = Storyboard(mainStoryboard).instantiateInitialViewController())
        window->setRootViewController(root);
    // Set before the launch handler runs, so the handler can already use the delegate's window and
    // its root screen.
    if (m_delegate)
        m_delegate->setWindow(window);
    bool launched = m_delegate ? m_delegate->applicationDidFinishLaunching(*this, launchOptions) : true;
    // The window is shown whatever the handler answered; false only reaches the caller.
    window->makeKeyAndVisible();
    return launched;
}

void Application::reset()
{
    // The window must be hidden first, because it can't be reached once the delegate is dropped.
    if (m_delegate && m_delegate->window())
        m_delegate->window()->setHidden(true);
    m_delegate = nullptr;
    m_state = ApplicationState::Active;
    // A screen left in landscape (a round that was still on) would lay the next launch out turned.
    Screen::main().setOrientation(InterfaceOrientation::Portrait);
}

void Application::enterBackground()
{
    if (m_state == ApplicationState::Background)
        return;
    // The copy keeps the delegate alive for both calls, even if a handler resets the application
    // in between.
    auto delegate = m_delegate;
    // Handlers of the first step see Inactive; Background is set only before the second.
    m_state = ApplicationState::Inactive;
    if (delegate)
        delegate->applicationWillResignActive(*this);
    ZEQNotificationCenter::defaultCenter().postNotificationName(WillResignActiveNotification);
    m_state = ApplicationState::Background;
    if (delegate)
        delegate->applicationDidEnterBackground(*this);
    ZEQNotificationCenter::defaultCenter().postNotificationName(DidEnterBackgroundNotification);
}

void Application::enterForeground()
{
    // A window shown for the first time arrives here as Active and is ignored, so no foreground
    // events are sent without an earlier background.
    if (m_state != ApplicationState::Background)
        return;
    auto delegate = m_delegate;
    m_state = ApplicationState::Inactive;
    if (delegate)
        delegate->applicationWillEnterForeground(*this);
    ZEQNotificationCenter::defaultCenter().postNotificationName(WillEnterForegroundNotification);
    m_state = ApplicationState::Active;
    if (delegate)
        delegate->applicationDidBecomeActive(*this);
    ZEQNotificationCenter::defaultCenter().postNotificationName(DidBecomeActiveNotification);
}

void Application::terminate()
{
    if (m_delegate)
        m_delegate->applicationWillTerminate(*this);
    ZEQNotificationCenter::defaultCenter().postNotificationName(WillTerminateNotification);
}

bool Application::isWebAddress(const std::string& url)
{
    const QUrl address(QString::fromStdString(url));
    return address.isValid() && (address.scheme() == "http" || address.scheme() == "https");
}

bool Application::openURL(const std::string& url)
{
    if (!isWebAddress(url)) {
        ZEQLog("Not opening " + url + ": only http and https addresses are opened.");
        return false;
    }
    const bool opened = m_urlOpener ? m_urlOpener(url) : QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    if (!opened)
        ZEQLog("The page " + url + " was not opened: the desktop has no program to show web pages, or it did not start.");
    return opened;
}

namespace detail {

void applicationVisibilityChanged(bool visible)
{
    // Repeated reports of the same visibility are harmless, since both calls check the state
    // first.
    if (visible)
        Application::shared().enterForeground();
    else
        Application::shared().enterBackground();
}

} // namespace detail

} // namespace ui
