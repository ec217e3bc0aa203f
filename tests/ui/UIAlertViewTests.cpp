/*
 * Shows alerts and action sheets, works them by tap, key press or direct dismissal, and compares
 * what the delegate or callback heard with an exact list. The tests find a sheet or alert through
 * the visible alert-level window and walk its view tree for label texts and buttons. Comparing a
 * whole ordered log checks order, index and the absence of further logged calls in one step.
 * Windows and visible alerts are application-wide state, so a test has its alerts gone by its end,
 * or the next one could find the wrong window.
 */
#include "UIActionSheet.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UILabel.h"
#include "UITesting.h"
#include "UIView.h"
#include "UIWindow.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

using Log = std::vector<std::string>;

// Serves both kinds of delegate with one log; the "sheet" prefix keeps their entries apart.
class Recorder : public AlertViewDelegate, public ActionSheetDelegate {
public:
    Log log;
    void alertViewClickedButtonAtIndex(AlertView&, long index) override { log.push_back("clicked " + std::to_string(index)); }
    void alertViewWillDismissWithButtonIndex(AlertView&, long index) override { log.push_back("will dismiss " + std::to_string(index)); }
    void alertViewDidDismissWithButtonIndex(AlertView&, long index) override { log.push_back("did dismiss " + std::to_string(index)); }
    void actionSheetClickedButtonAtIndex(ActionSheet&, long index) override { log.push_back("sheet clicked " + std::to_string(index)); }
    void actionSheetWillDismissWithButtonIndex(ActionSheet&, long index) override
    {
        log.push_back("sheet will dismiss " + std::to_string(index));
    }
};

// Gives the first match in the order of the application's windows, or null when no alert or sheet
// is up. Look it up again after a show or dismissal, since the front window may have changed.
Window* alertWindow()
{
    for (Window* window : Application::shared().windows())
        if (window->windowLevel() == Window::LevelAlert && !window->isHidden())
            return window;
    return nullptr;
}

// Depth first, a view before its subviews, so the texts follow the order of the tree and the title
// comes out first. Empty labels are skipped: an alert with the message "" adds no entry for it.
void collectTexts(const View& view, std::vector<std::string>& texts)
{
    if (auto label = dynamic_cast<const Label*>(&view); label && !label->text().empty())
        texts.push_back(label->text());
    for (const auto& subview : view.subviews())
        collectTexts(*subview, texts);
}

// The button whose title is the text.
View* buttonTitled(View& view, const std::string& title)
{
    // The label only draws the title; its direct parent is taken as the button to tap.
    if (auto label = dynamic_cast<Label*>(&view); label && label->text() == title)
        return label->superview();
    for (const auto& subview : view.subviews())
        if (View* found = buttonTitled(*subview, title))
            return found;
    return nullptr;
}

} // namespace

TEST(UIAlertView, TappedButtonTellsTheDelegateInOrderAndTheAlertGoes)
{
    auto delegate = std::make_shared<Recorder>();
    auto alert = AlertView::make("Device seems to be offline", "Please connect.", delegate, std::string("OK"), {"Retry"});
    // The cancel button takes index 0, "Retry" follows at 1, and a button added later goes to the
    // end at 2.
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->addButtonWithTitle("Later"), 2);
    alert->show();
    ASSERT_TRUE(alert->isVisible());
    Window* window = alertWindow();
    ASSERT_NE(window, nullptr);
    View* retry = buttonTitled(*window, "Retry");
    ASSERT_NE(retry, nullptr);
    Testing::tap(*retry);
    EXPECT_EQ(delegate->log, (Log{"clicked 1", "will dismiss 1", "did dismiss 1"}));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(alertWindow(), nullptr);
}

TEST(UIAlertView, TextsAreShownAsTheyStand)
{
    auto alert = AlertView::showWithTitle("<b>Bold?</b>", "a & b <i>c</i>", std::string("OK"), {}, nullptr);
    Window* window = alertWindow();
    ASSERT_NE(window, nullptr);
    std::vector<std::string> texts;
    collectTexts(*window, texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"<b>Bold?</b>", "a & b <i>c</i>", "OK"}));
    alert->dismissWithClickedButtonIndex(0, false);
}

TEST(UIAlertView, CallbackFormReportsTheTappedIndexOnce)
{
    std::vector<long> tapped;
    auto alert = AlertView::showWithTitle("Da Rud", "Really?", std::string("Cancel"), {"Yes", "No"},
                                          [&](AlertView&, long index) { tapped.push_back(index); });
    // Escape counts as the cancel button, hence index 0.
    Testing::pressKey(Key::Escape);
    EXPECT_EQ(tapped, std::vector<long>{0});
    alert->tapButtonAtIndex(2);
    EXPECT_EQ(tapped, std::vector<long>{0}); // already gone
}

TEST(UIAlertView, ProgrammaticDismissalSkipsClickedAndNewestAlertIsInFront)
{
    auto delegate = std::make_shared<Recorder>();
    auto first = AlertView::make("First", "", delegate, std::string("OK"));
    // Has no delegate, so the log below can hold calls for the first alert alone.
    auto second = AlertView::make("Second", "", {}, std::string("OK"));
    first->show();
    second->show();
    std::vector<std::string> texts;
    collectTexts(*alertWindow(), texts);
    EXPECT_EQ(texts.front(), "Second");
    second->dismissWithClickedButtonIndex(0, true);
    texts.clear();
    collectTexts(*alertWindow(), texts);
    EXPECT_EQ(texts.front(), "First");
    first->dismissWithClickedButtonIndex(0, true);
    // No "clicked" entry, because no button was tapped.
    EXPECT_EQ(delegate->log, (Log{"will dismiss 0", "did dismiss 0"}));
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST(UIAlertView, ActionSheetReportsItsButtons)
{
    auto delegate = std::make_shared<Recorder>();
    auto sheet = std::make_shared<ActionSheet>();
    sheet->setDelegate(delegate);
    sheet->setTitle("Share");
    long save = sheet->addButtonWithTitle("Save");
    long cancel = sheet->addButtonWithTitle("Cancel");
    sheet->setCancelButtonIndex(cancel);
    // Belongs to no window, yet the sheet still appears in an alert-level one.
    View anchor;
    sheet->showInView(anchor);
    ASSERT_NE(alertWindow(), nullptr);
    View* button = buttonTitled(*alertWindow(), "Cancel");
    ASSERT_NE(button, nullptr);
    Testing::tap(*button);
    // "Cancel" was added second, so its index is 1 although it is the cancel button.
    EXPECT_EQ(delegate->log, (Log{"sheet clicked 1", "sheet will dismiss 1"}));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(save, 0);
}
