/*
 * Checks that a plain activity runs once, then takes the Virurovuz share along its whole path:
 * alert, save to the photo library, link-out gate, upload page. ScriptedAlerts answers the alerts,
 * a guard set by the test answers the gate, and openURL only counts or records, so the scripted
 * inputs decide each outcome. Completion can come after performActivity has returned, so the tests
 * run the main queue until the handler has been called. The authorization status and the guard are
 * shared by the whole process, and the last test needs the guard to be unset.
 */
#include "ZEQActivity.h"
#include "ZEQLinkOutGuard.h"
#include "ZEQNotificationCenter.h"
#include "ZEQRecordingTestAlerts.h"
#include "ZEQShareToVirurOvuzActivity.h"
#include "ZEQTestSupport.h"

TEST(ZEQActivity, PerformRunsTheBlockOnceAndFinishesWithSuccess)
{
    ZEQActivity activity;
    int runs = 0;
    std::vector<bool> finishes;
    activity.activityBlock = [&] { ++runs; };
    activity.completionHandler = [&](bool completed) { finishes.push_back(completed); };
    EXPECT_TRUE(activity.canPerformWithActivityItems({}));
    EXPECT_TRUE(activity.canPerformWithActivityItems({ZEQValue("anything")}));
    activity.performActivity();
    // The first call empties activityBlock, so a second one has nothing left to run and must not
    // report completion again.
    activity.performActivity();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(finishes, (std::vector<bool>{true}));
    EXPECT_FALSE(static_cast<bool>(activity.activityBlock));
}

TEST(ZEQShareToVirurOvuzActivity, TakesTitleAndVideoFromTheItems)
{
    ZEQTest::TemporaryContainer container;
    auto activity = ZEQShareToVirurOvuzActivity::create();
    activity->prepareWithActivityItems({ZEQValue("Our round"), ZEQValue("/movies/round.m4v")});
    EXPECT_EQ(activity->title(), "Our round");
    EXPECT_EQ(activity->videoURL(), "/movies/round.m4v");
    EXPECT_EQ(activity->activityTitle(), "Virurovuz");
    EXPECT_EQ(activity->activityImageName(), "SharingIconZelvi");
    EXPECT_EQ(activity->activityCategory(), ZEQShareActivity::Category::Share);
    EXPECT_EQ(ZEQShareToVirurOvuzActivity::uploadPageURL(), "https://www.virurovuz.com/upload");
}

TEST(ZEQShareToVirurOvuzActivity, EndsOnceWithSuccessOnlyAfterTheUploadPageOpened)
{
    struct Case {
        const char* name;
        std::vector<int> buttons;
        ZEQAuthorizationStatus photos;
        bool movieExists;
        bool gateAllows;
        bool success;
        bool notified;
    };
    // Each row after the first stops the path at a different step. In the denied row button 1
    // sends and button 0 answers the hint that follows. The failed save comes from never writing
    // the movie file. Cancel is the one ending without a notification.
    const Case cases[] = {
        {"Send and saved", {1}, ZEQAuthorizationStatusAuthorized, true, true, true, true},
        {"Send and saved, the gate refuses", {1}, ZEQAuthorizationStatusAuthorized, true, false, false, true},
        {"Cancel", {0}, ZEQAuthorizationStatusAuthorized, true, true, false, false},
        {"Send, access denied, hint OK", {1, 0}, ZEQAuthorizationStatusDenied, true, true, false, true},
        {"Send, save failed", {1}, ZEQAuthorizationStatusAuthorized, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::TemporaryContainer container;
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Photos, c.photos);
        std::string movie = container.path() + "/round.m4v";
        if (c.movieExists)
            ZEQTest::writeBytes(movie, "movie");
        ScriptedAlerts alerts(c.buttons);
        // The upload page leaves the application: it asks the gate first.
        int gateRequests = 0;
        ZEQLinkOutGuard::setGuard([&](ZEQLinkOutGuard::Verdict verdict) {
            ++gateRequests;
            verdict(c.gateAllows);
        });
        auto activity = ZEQShareToVirurOvuzActivity::create();
        std::vector<std::string> opened;
        activity->openURL = [&](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        std::vector<bool> finishes;
        activity->completionHandler = [&](bool completed) { finishes.push_back(completed); };
        int notifications = 0;
        auto token = ZEQNotificationCenter::defaultCenter().addObserverForName(ZEQVirurovuzSharingFinishedNotification, activity.get(),
                                                                               [&](const ZEQNotification&) { ++notifications; });
        activity->prepareWithActivityItems({ZEQValue("Round"), ZEQValue(movie)});
        activity->performActivity();
        ZEQ_WAIT_UNTIL(!finishes.empty());
        // The condition is never true, so this runs the main queue for the full 0.05 seconds. A
        // second completion or a late notification would then show in the counts below.
        ZEQQueue::runMainUntil([] { return false; }, 0.05);
        EXPECT_EQ(finishes, (std::vector<bool>{c.success}));
        EXPECT_EQ(activity->sharedSuccesfully(), c.success);
        EXPECT_EQ(opened.size(), c.success ? 1u : 0u);
        EXPECT_EQ(notifications, c.notified ? 1 : 0);
        // The first two rows save the movie and expect 1 request, whatever the gate then says. The
        // other three have success false and gateAllows true, which gives 0.
        EXPECT_EQ(gateRequests, c.success || !c.gateAllows ? 1 : 0) << "only a saved video asks the gate";
        // The guard's lambda refers to locals of this pass, so it is cleared before they go out of
        // scope and before the ASSERT that could leave the test early.
        ZEQLinkOutGuard::setGuard(nullptr);
        ASSERT_FALSE(alerts.shown.empty());
        EXPECT_EQ(alerts.shown[0].title, "Yahoo! I can\u2019t wait to see your video!");
        EXPECT_EQ(alerts.shown[0].otherButtonTitles, (std::vector<std::string>{"Send"}));
    }
}

TEST(ZEQShareToVirurOvuzActivity, WithoutAGuardTheUploadPageNeverOpens)
{
    ZEQTest::TemporaryContainer container;
    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Photos, ZEQAuthorizationStatusAuthorized);
    std::string movie = container.path() + "/round.m4v";
    ZEQTest::writeBytes(movie, "movie");
    ScriptedAlerts alerts({1});
    // A guard left by another test would answer the request and hide the default, so the test
    // stops here if one is set.
    ASSERT_FALSE(ZEQLinkOutGuard::hasGuard());
    auto activity = ZEQShareToVirurOvuzActivity::create();
    int opened = 0;
    activity->openURL = [&](const std::string&) { return ++opened > 0; };
    std::vector<bool> finishes;
    activity->completionHandler = [&](bool completed) { finishes.push_back(completed); };
    activity->prepareWithActivityItems({ZEQValue("Round"), ZEQValue(movie)});
    activity->performActivity();
    ZEQ_WAIT_UNTIL(!finishes.empty());
    // Send was pressed and the movie is there to be saved, so the missing guard is what ends the
    // share: it counts as a refusal.
    EXPECT_EQ(finishes, (std::vector<bool>{false}));
    EXPECT_EQ(opened, 0);
}
