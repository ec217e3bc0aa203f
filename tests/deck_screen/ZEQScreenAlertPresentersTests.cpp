/*
 * Checks that the alert presenters turn a request into an on-screen alert and pass the tapped
 * button back as an answer. The first test drives a presenter directly. The second installs the
 * presenters for the shared deck manager and the recording alerts, then shows alerts through the
 * recording side.
 */
#include "UIAlertView.h"
#include "ZEQDeckManager.h"
#include "ZEQRecordingAlert.h"
#include "ZEQScreenAlertPresenters.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(ZEQScreenAlertPresenters, DaRudAlertsAnswerOnceAndNotAtAllWhenTakenDown)
{
    ZEQAlertViewOnAirAlertPresenter presenter;
    std::vector<long> answers;
    // The message holds a percent sign, a format placeholder and tags, so it would come out
    // changed if it were used as a format string or read as markup.
    auto alert = presenter.showAlertWithTitle("Custom words", std::string("100% <b>%@</b>"), std::string("Remove"), {"Download"},
                                              [&](long index) { answers.push_back(index); });
    auto shown = ui::AlertView::visibleAlerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->message(), "100% <b>%@</b>") << "texts as they stand";
    EXPECT_EQ(shown[0]->buttonTitleAtIndex(0), "Remove");
    EXPECT_EQ(shown[0]->buttonTitleAtIndex(1), "Download");
    shown[0]->tapButtonAtIndex(1);
    EXPECT_EQ(answers, (std::vector<long>{1}));

    // With neither a cancel title nor other titles the alert has no button to tap, so only code
    // can take it down.
    auto waiting = presenter.showAlertWithTitle("Downloading", std::nullopt, std::nullopt, {},
                                                [&](long index) { answers.push_back(index); });
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u) << "an alert without buttons stays up";
    waiting->dismissAnimated(false);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_EQ(answers, (std::vector<long>{1})) << "taken down without a tap: no answer";
}

TEST(ZEQScreenAlertPresenters, InstalledAtStartUpForTheManagerAndTheRecording)
{
    ZEQTest::TemporaryContainer container;
    auto manager = ZEQDeckManager::init();
    ZEQDeckManager::setSharedManager(manager);
    // Runs after the shared manager is set, because the presenter is expected on that manager.
    ZEQInstallScreenAlertPresenters();
    EXPECT_TRUE(std::dynamic_pointer_cast<ZEQAlertViewOnAirAlertPresenter>(manager->onAirAlertPresenter()));

    struct Case {
        std::string cancel;
        long tapped;
        int answer;
    };
    // With a cancel button the tapped index is the answer. With an empty cancel title no such
    // button is made, so "OK" sits at index 0 but must still answer 1.
    for (const auto& c : {Case{"Don't Allow", 0, 0}, Case{"Don't Allow", 1, 1}, Case{"", 0, 1}}) {
        std::vector<int> answers;
        ZEQRecordingAlerts::show({"Photos", "Brovix! would like to save to your photos.", c.cancel, {"OK"}},
                                 [&](int index) { answers.push_back(index); });
        auto shown = ui::AlertView::visibleAlerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->numberOfButtons(), c.cancel.empty() ? 1 : 2);
        shown[0]->tapButtonAtIndex(c.tapped);
        EXPECT_EQ(answers, (std::vector<int>{c.answer})) << "the cancel button counts as 0";
    }
    // The presenter and the manager are process-wide, so both are cleared to keep them from
    // reaching tests that run later.
    ZEQRecordingAlerts::setPresenter({});
    ZEQDeckManager::setSharedManager(nullptr);
}

} // namespace
