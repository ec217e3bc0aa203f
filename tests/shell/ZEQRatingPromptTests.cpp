/*
 * Covers the request for a rating and the two pieces of interface around it: an action sheet that
 * runs a function for each button, and a feedback screen that loads a web page. Whether the user
 * was asked is remembered in the user defaults under one key, so those tests need a fresh
 * container. The feedback screen is presented on a stage under a virtual clock, because its
 * handler waits for the dismissal to finish.
 */
#include "ActionSheetController.h"
#include "UIStage.h"
#include "UITesting.h"
#include "ZERatingFeedbackViewController.h"
#include "ZEQRatingPrompt.h"
#include "ZEQShellTestSupport.h"
#include "ZEQUserDefaults.h"

#include <gtest/gtest.h>

TEST(ZEQRatingPrompt, AskedOnlyFromSystem10Point3On)
{
    struct Case {
        const char* systemVersion;
        bool asks;
    };
    // Versions must be compared number by number. As plain text "10.10" would sort before "10.3"
    // and be refused, while "9.3.5" would sort after it and be let through.
    for (const auto& c : {Case{"10.2", false}, Case{"9.3.5", false}, Case{"10.3", true}, Case{"10.10", true}, Case{"11.0", true}}) {
        SCOPED_TRACE(c.systemVersion);
        ZEQDeviceProfile profile;
        profile.systemVersion = c.systemVersion;
        ZEQTest::TemporaryContainer container(ZEQEdition::Word, profile);
        // The clock stands still between the request and the check, so the stored date can be
        // compared for exact equality.
        ZEQScopedVirtualClock clock;
        ZEQTest::LogCapture log;
        EXPECT_FALSE(ZEQDidPromptForAppRating());
        ZEQPromptForAppRating();
        EXPECT_EQ(ZEQDidPromptForAppRating(), c.asks);
        EXPECT_EQ(log.contains("review prompt"), c.asks);
        if (c.asks) {
            ZEQValue value = ZEQUserDefaults::standardUserDefaults().objectForKey("HasPromptedForAppRating");
            const ZEQDate* stored = value.asDate();
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(stored->secondsSince1970, clock->currentDate().secondsSince1970);
        }
    }
}

TEST(ZEQRatingPrompt, AnyStoredValueCountsAsAsked)
{
    ZEQTest::TemporaryContainer container;
    // The value is text and not a date, which shows that the presence of the key decides and its
    // type does not matter.
    ZEQUserDefaults::standardUserDefaults().setObject(ZEQValue(std::string("yes")), "HasPromptedForAppRating");
    EXPECT_TRUE(ZEQDidPromptForAppRating());
}

TEST(ZEQRatingPrompt, ActionSheetRunsTheButtonsFunctionThenTheDismissalHandler)
{
    std::vector<std::string> ran;
    auto controller = ActionSheetController::make();
    controller->setTitle("Feedback");
    // Each add call returns the index of its button; the checks below use these and do not rely on
    // a fixed order.
    long rate = controller->addButtonWithTitle("Rate", [&] { ran.push_back("rate"); });
    long plain = controller->addButtonWithTitle("Nothing", nullptr);
    long cancel = controller->addCancelButtonWithTitle("Cancel", [&] { ran.push_back("cancel"); });
    long remove = controller->addDestructiveButtonWithTitle("Remove", [&] { ran.push_back("remove"); });
    controller->setDismissalHandler([&] { ran.push_back("dismissed"); });
    EXPECT_EQ(controller->actionSheet()->cancelButtonIndex(), cancel);
    EXPECT_EQ(controller->actionSheet()->destructiveButtonIndex(), remove);
    ui::View anchor;
    struct Case {
        long button;
        std::vector<std::string> expected;
    };
    // One controller is shown three times, so its functions and its dismissal handler must survive
    // a dismissal. The button without a function still has to reach the handler.
    for (const auto& c : {Case{rate, {"rate", "dismissed"}}, Case{plain, {"dismissed"}}, Case{remove, {"remove", "dismissed"}}}) {
        ran.clear();
        controller->showInView(anchor);
        controller->actionSheet()->tapButtonAtIndex(c.button);
        EXPECT_EQ(ran, c.expected);
        EXPECT_FALSE(controller->actionSheet()->isVisible());
    }
}

TEST(ZEQRatingPrompt, FeedbackScreenLoadsItsPageAndCallsTheHandlerOnceAfterDismissal)
{
    ZEQScopedVirtualClock clock;
    ui::Testing::Stage stage;
    const auto& root = stage.root;
    auto feedback = std::make_shared<ZERatingFeedbackViewController>();
    // Set before presenting, because the page is loaded as the screen comes up.
    feedback->setPageAddress("https://feedback.example.org/brovix");
    int handled = 0;
    feedback->setDismissHandler([&] { ++handled; });
    root->presentViewController(feedback, false);
    ASSERT_NE(feedback->webview(), nullptr);
    EXPECT_EQ(feedback->webview()->loadedAddress(), "https://feedback.example.org/brovix");
    feedback->doneTap();
    // The tap only begins the dismissal. The handler has to wait until the screen is gone, so that
    // it could present something else from the root.
    EXPECT_EQ(handled, 0);
    ui::Testing::advance(1.0);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The handler was cleared: a second presentation and dismissal calls nothing.
    root->presentViewController(feedback, false);
    // Runs the same path with no handler set, which must also dismiss without trouble.
    feedback->doneTap();
    ui::Testing::advance(1.0);
    EXPECT_EQ(handled, 1);
    stage.hide();
}
