/*
 * Checks which changes of the real window move the application between its active and background
 * states. The tests find the stage's Qt window, let startup events drain and only then begin to
 * record notices. They then change the window or send it events, let the platform answer, and
 * compare the complete list of notices and the final state.
 */
#include "UIApplication.h"
#include "UITestStage.h"
#include "ZEQNotificationCenter.h"
#include "ZEQTestSupport.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGraphicsView>
#include <QWidget>

#include <string>
#include <vector>

namespace {

// Takes the first visible top-level QGraphicsView as the screen. The result is null if there is
// none, so callers must check it before use.
QWidget* screenWidget()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QGraphicsView*>(widget) && widget->isVisible())
            return widget;
    }
    return nullptr;
}

void settle()
{
    // The condition is never true, so this runs the main queue for the full 0.1 seconds.
    ZEQQueue::runMainUntil([] { return false; }, 0.1);
}

// Records the application's state notices in the order they arrive.
struct StateNotices {
    StateNotices()
    {
        for (const char* name : {ZEQApplicationWillResignActiveNotification, ZEQApplicationDidEnterBackgroundNotification,
                                 ZEQApplicationWillEnterForegroundNotification, ZEQApplicationDidBecomeActiveNotification}) {
            // The callback holds this, so the object must stay where it is and not be copied or
            // moved while it is subscribed.
            tokens.push_back(ZEQNotificationCenter::defaultCenter().addObserverForName(
                name, nullptr, [this](const ZEQNotification& notice) { names.push_back(notice.name); }));
        }
    }
    std::vector<std::string> names;
    std::vector<ZEQObserverToken> tokens;
};

} // namespace

TEST(UIApplication, MinimisingTheWindowGoesToTheBackgroundAndShowingItComesBack)
{
    UITestStage stage;
    QWidget* widget = screenWidget();
    ASSERT_NE(widget, nullptr);
    settle();
    // Made after settling, so notices from the start of the stage do not count.
    StateNotices notices;

    // The platform answers each change with events of its own; they are let in before looking.
    widget->setWindowState(Qt::WindowMinimized);
    settle();
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Background);
    widget->setWindowState(Qt::WindowNoState);
    settle();
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Active);

    // The complete list also rules out repeated notices, which the platform's own follow-up events
    // could otherwise cause.
    EXPECT_EQ(notices.names,
              (std::vector<std::string>{ZEQApplicationWillResignActiveNotification, ZEQApplicationDidEnterBackgroundNotification,
                                        ZEQApplicationWillEnterForegroundNotification, ZEQApplicationDidBecomeActiveNotification}));
}

TEST(UIApplication, FocusMovingAwayFromTheWindowChangesNothing)
{
    UITestStage stage;
    QWidget* widget = screenWidget();
    ASSERT_NE(widget, nullptr);
    settle();
    StateNotices notices;

    QEvent deactivate(QEvent::WindowDeactivate);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    QApplication::sendEvent(widget, &deactivate);
    QEvent activationChange(QEvent::ActivationChange);
    QApplication::sendEvent(widget, &activationChange);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(widget, &focusOut);
    // Maximising is a window state change as well, but the window stays visible, so it must not
    // count as going to the background.
    widget->setWindowState(Qt::WindowMaximized);
    settle();
    widget->setWindowState(Qt::WindowNoState);
    settle();

    // The final state alone would not reveal a short trip out of Active and back; the empty list
    // does.
    EXPECT_EQ(notices.names, std::vector<std::string>{});
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Active);
}
