#pragma once

#include "ZEQApplicationNotifications.h"
#include "ZEQValue.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Application;
class Window;

// What the application tells its delegate. The delegate's `window` is the main window, which the
// application sets when it loads the main storyboard.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunching(Application& application, const ZEQDictionary& launchOptions) { return true; }
    virtual void applicationWillResignActive(Application& application) {}
    virtual void applicationDidEnterBackground(Application& application) {}
    virtual void applicationWillEnterForeground(Application& application) {}
    virtual void applicationDidBecomeActive(Application& application) {}
    virtual void applicationWillTerminate(Application& application) {}

    const std::shared_ptr<Window>& window() const { return m_window; }
    virtual void setWindow(std::shared_ptr<Window> window) { m_window = std::move(window); }

private:
    std::shared_ptr<Window> m_window;
};

enum class ApplicationState { Active, Inactive, Background };

// The running application: its delegate, its windows and its state. Minimising or hiding the
// game's window is going to the background; showing it again is coming back.
class Application {
public:
    static constexpr const char* WillResignActiveNotification = ZEQApplicationWillResignActiveNotification;
    static constexpr const char* DidEnterBackgroundNotification = ZEQApplicationDidEnterBackgroundNotification;
    static constexpr const char* WillEnterForegroundNotification = ZEQApplicationWillEnterForegroundNotification;
    static constexpr const char* DidBecomeActiveNotification = ZEQApplicationDidBecomeActiveNotification;
    static constexpr const char* WillTerminateNotification = ZEQApplicationWillTerminateNotification;

    static Application& shared();

    const std::shared_ptr<ApplicationDelegate>& delegate() const { return m_delegate; }
    ApplicationState applicationState() const { return m_state; }
    // Live windows: the main window (the one `launch` made) first, the others in the order they
    // were made.
    std::vector<Window*> windows() const;
    Window* keyWindow() const;

    // The platform's start: keeps the delegate, makes the main window (the screen's size) with
    // the main storyboard's initial screen as its root, calls the launch handler and shows the
    // window. Answers the launch handler's answer.
    bool launch(std::shared_ptr<ApplicationDelegate> delegate, const std::string& mainStoryboard, const ZEQDictionary& launchOptions = {});
    // Tests: forgets the delegate and the main window again and turns the screen back upright.
    void reset();

    void enterBackground();
    void enterForeground();
    void terminate();

    // Opens a web address in the user's browser; only http and https addresses are opened.
    bool openURL(const std::string& url);
    // Whether `openURL` would hand the address on: a valid http or https address.
    static bool isWebAddress(const std::string& url);
    // Tests: receives the addresses instead of the browser (an empty function restores it).
    void setURLOpener(std::function<bool(const std::string&)> opener) { m_urlOpener = std::move(opener); }

private:
    std::shared_ptr<ApplicationDelegate> m_delegate;
    ApplicationState m_state = ApplicationState::Active;
    std::function<bool(const std::string&)> m_urlOpener;
};

} // namespace ui
