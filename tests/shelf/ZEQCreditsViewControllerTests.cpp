// The credits screen: its version label, its links behind the parental gate, the hidden staging
// switch with its alert and the end of the process, the copy of the build's commit, and its
// drawing; and what the build writes into the bundle's Info.plist for it.

#include "UIAlertView.h"
#include "UIApplication.h"
#include "UILabel.h"
#include "UITesting.h"
#include "ZEQAppEnvironment.h"
#include "ZEQCardScreenTestSupport.h"
#include "ZEQClock.h"
#include "ZEQCreditsViewController.h"
#include "ZEQLegalsViewController.h"
#include "ZEQNavigationController.h"
#include "ZEQParentalGateViewController.h"
#include "UIPasteboard.h"
#include "UIStage.h"
#include "ZEQPropertyList.h"
#include "ZEQShelfStepping.h"
#include "ZEQTestSupport.h"
#include "ZEQTransitionTestSupport.h"
#include "ZEQUserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

using namespace ZEQCardScreenTest;
using ZEQShelfStepping::step;
using ZEQShelfStepping::stepUntil;

namespace {

// A card screen pushed over a root screen in a navigation on screen, and the process's end
// caught.
template <class Screen>
class CardStage {
public:
    explicit CardStage(ZEQDeviceProfile profile = {})
        : container(ZEQEdition::Word, std::move(profile))
    {
        ZEQCreditsViewController::registerScreens();
        // The gate comes with a plain push here, whatever transitions an earlier test installed.
        ZEQCreditsViewController::setProcessExitHandler([this](int status) { exits.push_back(status); });
        navigation = ZEQNavigationController::make(root);
        // The window scales a canvas 320 points wide onto the screen, as the game's does.
        m_stage.emplace(navigation, ui::Testing::Stage::Presentation::AsRoot, 320);
        // The window is up before the screen is pushed, and the push is not animated, so a short
        // step is enough before the test touches anything.
        navigation->pushViewController(screen, false);
        step(0.1);
    }
    // Alerts still showing are closed with their cancel button while the stage exists. The exit
    // handler captures this object and must not outlive it. The shared gate is dropped so that it
    // is not carried over into the next stage.
    ~CardStage()
    {
        for (const auto& alert : ui::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        ZEQCreditsViewController::setProcessExitHandler(nullptr);
        m_stage->hide();
        ZEQParentalGateViewController::forgetShared();
    }

    // Members are built in this order: the clock before anything that might read the time, and the
    // container for the device profile before the screens. The navigation and the stage follow in
    // the constructor's body. Destruction runs backwards, so the clock and the container outlast
    // the screens.
    ZEQScopedVirtualClock clock;
    ZEQTest::TemporaryContainer container;
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    std::shared_ptr<ZEQNavigationController> navigation;
    OpenedPages pages;
    // Statuses the screen wanted to end the process with. The handler records them instead of
    // exiting, so the test can go on.
    std::vector<int> exits;
    ZEQNavigationController::ScopedTransitionSource plainTransitions{nullptr};

private:
    // Made once the container (whose device sizes the screen) and the navigation are there.
    std::optional<ui::Testing::Stage> m_stage;
};

// An environment whose bundle says what the test needs.
class ScopedBundle {
public:
    // The current environment is remembered before it is replaced, so the destructor can put it
    // back. Info.plist is on disk before the new environment is made, so it is there whenever the
    // environment reads it.
    explicit ScopedBundle(const std::string& infoPlist)
        : m_previous(ZEQAppEnvironment::sharedPointer())
    {
        const std::string resources = ZEQTest::makeTemporaryFolder("bundle");
        ZEQTest::writeBytes(resources + "/Info.plist", infoPlist);
        ZEQAppEnvironment::Options options;
        options.containerPath = ZEQTest::makeTemporaryFolder("bundle-container");
        options.resourcesPath = resources;
        auto environment = std::make_shared<ZEQAppEnvironment>(options);
        environment->ensureContainerFolders();
        ZEQAppEnvironment::setShared(environment);
        // Reset after the swap, here and in the destructor, so that defaults opened for one
        // container are not used with the other.
        ZEQUserDefaults::resetStandardUserDefaults();
    }
    ~ScopedBundle()
    {
        ZEQAppEnvironment::setShared(m_previous);
        ZEQUserDefaults::resetStandardUserDefaults();
    }

private:
    std::shared_ptr<ZEQAppEnvironment> m_previous;
};

// Takes ready-made key and value elements and inserts them as they stand, so a caller has to
// escape characters such as & or < in its texts.
std::string infoPlist(const std::string& entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>net.brovix.Brovix</string>"
           + entries + "</dict></plist>\n";
}

} // namespace

TEST(ZEQCreditsViewController, TheVersionLabelReadsShortVersionAndBuild)
{
    ZEQScopedVirtualClock clock;
    ScopedBundle bundle(
        infoPlist("<key>CFBundleShortVersionString</key><string>2.4</string><key>CFBundleVersion</key><string>118</string>"));
    auto credits = std::make_shared<ZEQCreditsViewController>();
    // Called for its effect: asking for the view builds the screen, and the label is looked at
    // only afterwards.
    credits->view();
    ASSERT_TRUE(credits->versionLabel());
    EXPECT_EQ(credits->versionLabel()->text(), "2.4 (118)");
    EXPECT_EQ(credits->startAngle(), 7);
    EXPECT_EQ(std::make_shared<ZEQLegalsViewController>()->startAngle(), -7);
}

TEST(ZEQCreditsViewController, TheBuildWritesItsCommitAndTheLinkAddressesIntoTheBundle)
{
    // Reads the resources the build really produced, not a ScopedBundle, so this checks the build
    // step and not the screen.
    auto info = ZEQPropertyList::readFile(ZEQTest::resourcesPath() + "/Info.plist");
    ASSERT_TRUE(info) << info.error().description();
    const ZEQValue& plist = info.value();
    const std::string commit = plist["PVCommitHash"].asString();
    // Accepts either the fallback word or a full hash of 40 lower-case hexadecimal digits. A
    // shortened one such as 0123abcd, with 8 digits, fails.
    EXPECT_TRUE(commit == "unknown" || (commit.size() == 40 && commit.find_first_not_of("0123456789abcdef") == std::string::npos))
        << commit;
    for (const char* key : {ZEQCreditsViewController::kZelviShowURLKey, ZEQCreditsViewController::kQuorvilURLKey,
                            ZEQCreditsViewController::kZeptoraURLKey, ZEQCreditsViewController::kPervakURLKey,
                            ZEQLegalsViewController::kTermsURLKey, ZEQLegalsViewController::kPrivacyPolicyURLKey, "ZEQSocialPageURL"}) {
        SCOPED_TRACE(key);
        const std::string address = plist[key].asString();
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: the address has to lead to the local machine, with the port left open.
        EXPECT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;
    }
    // Catches both legal keys being given the same address, which the prefix test above would not
    // notice.
    EXPECT_NE(plist[ZEQLegalsViewController::kTermsURLKey].asString(), plist[ZEQLegalsViewController::kPrivacyPolicyURLKey].asString());
}

TEST(ZEQCreditsViewController, EachLinkOpensItsAddressOnlyAfterTheGate)
{
    CardStage<ZEQCreditsViewController> stage;
    auto& credits = *stage.screen;
    struct Case {
        const char* title;
        const char* key;
        bool right;
    };
    // The wrong answer comes in the second row, so the rows after it also show that a refusal
    // leaves the other links working.
    const Case cases[] = {
        {"The Zelvi Show", ZEQCreditsViewController::kZelviShowURLKey, true},
        {"Quorvil", ZEQCreditsViewController::kQuorvilURLKey, false},
        {"Zeptora", ZEQCreditsViewController::kZeptoraURLKey, true},
        {"Pervak", ZEQCreditsViewController::kPervakURLKey, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Emptied for each link, so the comparison below also proves that a right answer opened
        // one address and no more.
        stage.pages.addresses.clear();
        ui::Button* link = credits.linkButton(c.title);
        ASSERT_TRUE(link);
        ui::Testing::tap(*link);
        auto gate = ZEQParentalGateViewController::shared();
        // Both conditions are needed: the gate can be the top controller while its push is still
        // running, and the answer is to be typed only when it has settled.
        ASSERT_TRUE(
            stepUntil([&] { return stage.navigation->topViewController() == gate.get() && !stage.navigation->isTransitioning(); }, 2));
        EXPECT_TRUE(stage.pages.addresses.empty()) << "nothing opens before the answer";
        // The question is read from the gate, so the test does not depend on which one is being
        // asked. Any accepted answer would do; the last in the list is used.
        const auto& question = gate->questions()[static_cast<std::size_t>(gate->currentQuestion())];
        // The whole answer travels as the text of one key event, and Return then submits it.
        ui::Testing::pressKey(ui::Key::Other, c.right ? question.answers.back() : "no idea");
        ui::Testing::pressKey(ui::Key::Return);
        ASSERT_TRUE(
            stepUntil([&] { return stage.navigation->topViewController() == &credits && !stage.navigation->isTransitioning(); }, 3));
        // Leaves time for an address that opens after the gate has gone. Without it the refused
        // row could pass before a late opening showed up.
        step(0.2);
        if (c.right)
            EXPECT_EQ(stage.pages.addresses, (std::vector<std::string>{ZEQCreditsViewController::addressForKey(c.key)}));
        else
            EXPECT_TRUE(stage.pages.addresses.empty());
    }
    // A tap anywhere else on the card closes the screen.
    ui::Testing::tap(*credits.versionLabel()->superview(), {10, 10});
    // Only the root is left, so the credits screen was really popped and not just covered by
    // another.
    ASSERT_TRUE(stepUntil([&] { return stage.navigation->viewControllers().size() == 1; }, 2));
}

TEST(ZEQCreditsViewController, AFiveSecondTwoFingerPressSwitchesStagingAndOffersToClose)
{
    // Declared before the stage, so the log is in place when the screen is built and is still
    // there when the screen goes.
    ZEQTransitionTest::SoundLog sounds;
    CardStage<ZEQCreditsViewController> stage;
    auto& credits = *stage.screen;
    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    ASSERT_TRUE(credits.stagingLabel());
    EXPECT_EQ(credits.stagingLabel()->text(), "");

    // 4.9 seconds: nothing, and the card stays.
    holdTwoFingers(*credits.stagingLabel(), 4.9);
    // The helper lets go at 4.9 seconds and then steps another 0.1, which makes 5.0 in all. Time
    // after the release must therefore not count towards the press.
    EXPECT_FALSE(defaults.boolForKey(ZEQCreditsViewController::kStagingModeEnabledKey));
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_EQ(stage.navigation->topViewController(), &credits);

    // 5 seconds: staging on at once, with its sound, its label and its alert; "Cancel" keeps the
    // process running with staging on.
    sounds.forget("ShortcutsDown");
    // The sound was forgotten just before, so played() speaks for this press alone. The extra 0.05
    // seconds carry the hold clearly past the limit.
    holdTwoFingers(*credits.stagingLabel(), 5.05);
    EXPECT_TRUE(sounds.played("ShortcutsDown"));
    EXPECT_TRUE(defaults.boolForKey(ZEQCreditsViewController::kStagingModeEnabledKey));
    // A second object on the same file sees the value only if it was saved. The process may end
    // right after the switch, and a value held only in memory would be lost.
    EXPECT_EQ(ZEQUserDefaults(defaults.path()).boolForKey(ZEQCreditsViewController::kStagingModeEnabledKey), true) << "written through";
    EXPECT_EQ(credits.stagingLabel()->text(), "Staging");
    auto alert = alertTitled("Staging Mode");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "App will be closed in order changes to take place.");
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Cancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), "Close App");
    alert->tapButtonAtIndex(alert->cancelButtonIndex());
    // Half a second for anything delayed to show itself: neither an exit nor a pop of the card may
    // follow.
    step(0.5);
    EXPECT_TRUE(stage.exits.empty());
    EXPECT_TRUE(defaults.boolForKey(ZEQCreditsViewController::kStagingModeEnabledKey));
    EXPECT_EQ(stage.navigation->topViewController(), &credits) << "a long press is no tap on the card";

    // Again: staging off, and "Close App" ends the process with status 0.
    sounds.forget("ShortcutsUp");
    holdTwoFingers(*credits.stagingLabel(), 5.05);
    EXPECT_TRUE(sounds.played("ShortcutsUp"));
    EXPECT_FALSE(defaults.boolForKey(ZEQCreditsViewController::kStagingModeEnabledKey));
    EXPECT_EQ(credits.stagingLabel()->text(), "");
    alert = alertTitled("Staging Mode");
    ASSERT_TRUE(alert);
    alert->tapButtonAtIndex(alert->firstOtherButtonIndex());
    // Checked without a step in between, so the exit has to come directly from the tap. The single
    // entry also confirms that the earlier Cancel added none.
    EXPECT_EQ(stage.exits, (std::vector<int>{0}));

    // A press of one finger for as long does nothing.
    ui::Testing::press(*credits.stagingLabel(), {5, 5});
    // Longer than the holds that worked, so it is the missing Control modifier, the second finger,
    // that must keep staging from switching.
    step(5.5);
    ui::Testing::release(*credits.stagingLabel(), {5, 5});
    step(0.1);
    EXPECT_FALSE(defaults.boolForKey(ZEQCreditsViewController::kStagingModeEnabledKey));
}

TEST(ZEQCreditsViewController, ClosingTheAppEndsTheProcessWithStatusZero)
{
    // The screen's process has worker threads: the child starts afresh rather than forked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in a child process, because a real exit would end the whole test run. CardStage
    // installs a recording handler, so it is removed again to let the process really end. If the
    // alert is missing, or its button does not end the process, the child reaches std::exit(3) and
    // the expected status 0 is not met.
    EXPECT_EXIT(
        {
            CardStage<ZEQCreditsViewController> stage;
            ZEQCreditsViewController::setProcessExitHandler(nullptr);
            holdTwoFingers(*stage.screen->stagingLabel(), 5.05);
            auto alert = alertTitled("Staging Mode");
            if (alert)
                alert->tapButtonAtIndex(alert->firstOtherButtonIndex());
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ZEQCreditsViewController, CopiesTheBuildsCommitWhenTheBundleHasOne)
{
    ZEQScopedVirtualClock clock;
    ui::Pasteboard::general().setString("before");
    {
        // The inner scope puts the earlier environment back before the second bundle is made, so
        // the second half cannot read this commit.
        ScopedBundle bundle(infoPlist("<key>PVCommitHash</key><string>0123abcd</string>"));
        auto credits = std::make_shared<ZEQCreditsViewController>();
        credits->view();
        ui::Button button;
        // The action is called directly with a button that stands on no screen, so this covers the
        // copying and not how a tap reaches it.
        credits->copyCommitHashAction(button);
        EXPECT_EQ(ui::Pasteboard::general().string(), std::optional<std::string>("0123abcd"));
    }
    // The first half left the commit on the pasteboard. With a known text back in place, an
    // unwanted copy of any other text would show.
    ui::Pasteboard::general().setString("before");
    ScopedBundle bundle(infoPlist(""));
    auto credits = std::make_shared<ZEQCreditsViewController>();
    credits->view();
    ui::Button button;
    credits->copyCommitHashAction(button);
    EXPECT_EQ(ui::Pasteboard::general().string(), std::optional<std::string>("before")) << "no commit: the clipboard stays";
}

TEST(ZEQCreditsViewController, DrawsTheCreditsAndLegalCardsAtThePhoneAndTabletSizes)
{
    const std::string folder = ZEQTest::makeTemporaryFolder("credits");
    for (const auto& [name, profile] : {std::pair{"phone", ZEQDeviceProfile::phone()}, std::pair{"tablet", ZEQDeviceProfile::tablet()}}) {
        SCOPED_TRACE(name);
        {
            // The block takes this stage down before the legal screen gets its own. Both set the
            // same process-wide exit handler and URL opener, and the destructor of one would clear
            // those of the other.
            CardStage<ZEQCreditsViewController> stage(profile);
            step(0.3);
            ZEQImage image = ui::Testing::renderScreen(1);
            ui::Testing::writePNG(image, folder + "/credits-" + name + ".png");
            // The cream card stands in the middle of the screen, inside its red border.
            const ui::Rect card = stage.screen->flyingCardView()->frame();
            // The card's frame is in points and the picture in pixels, and this is the number of
            // pixels per point. With 640 pixels over 320 points the scale is 2, and a card
            // starting at x = 20 would be probed at (20 + 10) * 2 = 60. The 10 points lead past
            // the border into the paper.
            const double scale = image.pixelWidth() / stage.navigation->view().bounds().width();
            const std::uint32_t middle = image.pixel(static_cast<int>((card.minX() + 10) * scale), static_cast<int>(card.midY() * scale));
            // Cream is high in both red and green. The border's red could pass the first limit but
            // not the second, so the pair tells paper from border.
            EXPECT_GT((middle >> 16) & 0xFF, 230u) << std::hex << middle;
            EXPECT_GT((middle >> 8) & 0xFF, 220u) << std::hex << middle;
        }
        {
            CardStage<ZEQLegalsViewController> stage(profile);
            // The flag changes after the screen was built, so updateVisualContent has to run
            // before the on-air parts can follow it.
            ZEQUserDefaults::standardUserDefaults().setBool(true, "IsOnAirDevice");
            stage.screen->updateVisualContent();
            step(0.3);
            ui::Testing::writePNG(ui::Testing::renderScreen(1), folder + "/legals-" + name + ".png");
            EXPECT_EQ(stage.screen->onAirLabel()->text(), "Da Rud!");
        }
    }
}

namespace {

// The columns of a picture in which something darker than the paper is drawn: first and last.
std::pair<int, int> inkColumns(const ZEQImage& image)
{
    // The start values lie outside the picture on opposite sides, so a picture without ink returns
    // first = width and last = -1, and a caller can recognise it by last being less than first.
    int first = image.pixelWidth();
    int last = -1;
    for (int x = 0; x < image.pixelWidth(); ++x) {
        for (int y = 0; y < image.pixelHeight(); ++y) {
            const std::uint32_t argb = image.pixel(x, y);
            const int red = static_cast<int>((argb >> 16) & 0xFF);
            // Ink is more than half opaque and has red below 128. 0xFF000000 counts; 0x40000000 is
            // too transparent, and 0xFFFF0000 has too much red. Faint smoothing at the edges of
            // letters is left out in the same way, so the columns can lie slightly inside the
            // drawn text.
            if (((argb >> 24) & 0xFF) > 128 && red < 128) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

} // namespace

TEST(ZEQCreditsViewController, TheDaRudPanelShowsItsFullScreenLabelWholeAtThePhoneAndTabletSizes)
{
    const std::string folder = ZEQTest::makeTemporaryFolder("legals-panel");
    for (const auto& [name, profile] : {std::pair{"phone", ZEQDeviceProfile::phone()}, std::pair{"tablet", ZEQDeviceProfile::tablet()}}) {
        SCOPED_TRACE(name);
        CardStage<ZEQLegalsViewController> stage(profile);
        ZEQUserDefaults::standardUserDefaults().setBool(true, "IsOnAirDevice");
        stage.screen->updateVisualContent();
        step(0.3);
        ui::Testing::writePNG(ui::Testing::renderScreen(1), folder + "/legals-" + name + ".png");
        ASSERT_TRUE(stage.screen->onAirSettingsView());
        ui::Label* label = nullptr;
        // Keeps the last label among the direct subviews and does not search deeper. The check of
        // its text below makes sure that it is the one meant.
        for (const auto& view : stage.screen->onAirSettingsView()->subviews())
            if (auto* found = dynamic_cast<ui::Label*>(view.get()))
                label = found;
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), "Play BYO in full screen");

        // The label as drawn, beside the same text in the same font with all the room it wants:
        // a text cut short ends in "..." and is narrower or wider than the whole one.
        const double scale = 2;
        ZEQImage shown = label->renderImage(false, scale);
        ui::Label whole(ui::Rect{0, 0, 1000, label->bounds().height()});
        whole.setText(label->text());
        whole.setFont(label->effectiveStyle().font);
        ZEQImage reference = whole.renderImage(false, scale);
        ui::Testing::writePNG(shown, folder + "/label-" + name + ".png");
        const auto [shownFirst, shownLast] = inkColumns(shown);
        const auto [wholeFirst, wholeLast] = inkColumns(reference);
        // Stops when nothing was drawn, since the widths below mean something only if there is
        // ink.
        ASSERT_GE(shownLast, shownFirst);
        // Widths are compared and not positions, because the text may start at a different column
        // in the wider label. The pictures have 2 pixels per point, so the tolerance of 2 pixels
        // is one point.
        EXPECT_NEAR(shownLast - shownFirst, wholeLast - wholeFirst, 2) << "the whole text, not cut short";
        // A frame is given in the coordinates of its superview, so this comparison holds only
        // while the label and the switch share one.
        EXPECT_LE(label->frame().maxX(), stage.screen->fullScreenSwitch()->frame().minX()) << "beside the switch, not under it";
    }
}
