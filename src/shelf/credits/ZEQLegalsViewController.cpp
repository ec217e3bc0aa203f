#include "ZEQLegalsViewController.h"

#include "NSThread+Helpers.h"
#include "UIAlertView.h"
#include "UIWeakCall.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDeckManager.h"
#include "ZEQLocalization.h"
#include "ZEQLog.h"
#include "ZEQNotificationCenter.h"
#include "ZEQOnAirHelper.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQUserDefaults.h"

#include <map>

namespace {

// What the Da Rud switch waits for before the process ends: the cleanup's completion and the
// removal of every deck folder it started (the identifier of each deck still to go).
struct DeckRemoval {
    std::map<const ZEQDeck*, std::string> pending;
    bool cleanupDone = false;
    bool exiting = false;
    ZEQObserverToken deletions;

    void exitWhenDone();
    void exitAfterDeadline();
    void endGame();
};

// The removal under way; it lasts until the process ends.
std::shared_ptr<DeckRemoval>& activeRemoval()
{
    static auto* removal = new std::shared_ptr<DeckRemoval>();
    return *removal;
}

void DeckRemoval::exitWhenDone()
{
    if (!cleanupDone || !pending.empty() || exiting)
        return;
    endGame();
}

// A removal whose report never comes (a deck replaced in the registry while the switch waited, a
// folder another reader holds) must not keep the game from ending for ever: past the deadline it
// ends all the same, and the log names what it still waited for.
void DeckRemoval::exitAfterDeadline()
{
    if (exiting)
        return;
    std::string waitedFor;
    for (const auto& [deck, identifier] : pending)
        waitedFor += (waitedFor.empty() ? "" : ", ") + identifier;
    if (!cleanupDone)
        waitedFor += std::string(waitedFor.empty() ? "" : ", ") + "the cleanup of the decks folder";
    ZEQLog("Da Rud switch: the game ends without waiting longer for the removal of " + waitedFor);
    endGame();
}

void DeckRemoval::endGame()
{
    exiting = true;
    deletions.reset();
    NSThread::runInMainAfterDelay(ZEQLegalsViewController::kExitDelaySeconds, [] {
        activeRemoval().reset();
        ZEQUserDefaults::standardUserDefaults().synchronize();
        ZEQCreditsViewController::exitProcess(0);
    });
}

} // namespace

void ZEQLegalsViewController::buildScene(ui::View& card)
{
    const double w = card.bounds().width();
    addLabel(card, ZEQLocalizedString("LegalsTitle", "Legal"), {20, 24, w - 40, 40}, 30, true);
    auto text = addLabel(card,
                         ZEQLocalizedString("LegalsText", "Brovix keeps your decks, photos and videos on this computer. "
                                                          "Read how we handle them before you share a video."),
                         {24, 80, w - 48, 100}, 14, false);
    text->setNumberOfLines(0);
    addLinkButton(card, ZEQLocalizedString("LegalsTermsLink", "Terms of Use"), {40, 200, w - 80, 32},
                  static_cast<void (ZEQCreditsViewController::*)(ui::Control&)>(&ZEQLegalsViewController::termsButtonPressed));
    addLinkButton(card, ZEQLocalizedString("LegalsPrivacyLink", "Privacy Policy"), {40, 246, w - 80, 32},
                  static_cast<void (ZEQCreditsViewController::*)(ui::Control&)>(&ZEQLegalsViewController::privacyButtonPressed));
    m_onAirLabel = addLabel(card, "", {20, card.bounds().height() - 40, w - 40, 24}, 15, true);
}

void ZEQLegalsViewController::viewDidLoad()
{
    ZEQCreditsViewController::viewDidLoad();
    if (m_onAirLabel)
        addHiddenPress(*m_onAirLabel);
}

void ZEQLegalsViewController::viewWillAppear(bool animated)
{
    ZEQCreditsViewController::viewWillAppear(animated);
    updateVisualContent();
}

void ZEQLegalsViewController::updateVisualContent()
{
    ui::View* card = creditsCardView();
    if (m_onAirSettingsView) {
        m_onAirSettingsView->removeFromSuperview();
        m_onAirSettingsView.reset();
        m_fullScreenSwitch.reset();
    }
    if (!ZEQOnAirHelper::isOnAirVersion()) {
        if (m_onAirLabel)
            m_onAirLabel->setText("");
        return;
    }
    if (m_onAirLabel)
        m_onAirLabel->setText("Da Rud!");
    if (!card)
        return;
    const ui::Rect bounds = card->bounds();
    auto panel = std::make_shared<ui::View>(ui::Rect{bounds.minX() + 20, bounds.minY() + 20, bounds.width() - 40, bounds.height() - 40});
    panel->setBackgroundColor(ZEQColor::white());
    const double width = panel->bounds().width();
    auto label = std::make_shared<ui::Label>(ui::Rect{20, 130, width - 80, 20});
    label->setText("Play BYO in full screen");
    // The label ends where the switch begins; our font runs wider than the one this width was
    // chosen for, so the text shrinks to show whole.
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    panel->addSubview(label);
    m_fullScreenSwitch = std::make_shared<ui::Switch>(ui::Rect{width - 60, 130, 0, 0});
    m_fullScreenSwitch->setOn(ZEQUserDefaults::standardUserDefaults().boolForKey(kOnAirBuildYourOwnFullscreenKey));
    m_fullScreenSwitch->addTarget(ui::weakCall(this, &ZEQLegalsViewController::fullScreenSwitchTouched),
                                  // The switch here turns after its touch-up: its value change carries the new state.
                                  ui::ControlEventValueChanged);
    panel->addSubview(m_fullScreenSwitch);
    if (m_onAirLabel && m_onAirLabel->superview() == card)
        card->insertSubviewBelow(panel, m_onAirLabel.get());
    else
        card->addSubview(panel);
    m_onAirSettingsView = panel;
}

void ZEQLegalsViewController::termsButtonPressed(ui::Control&)
{
    openURLWithString(addressForKey(kTermsURLKey));
}

void ZEQLegalsViewController::privacyButtonPressed(ui::Control&)
{
    openURLWithString(addressForKey(kPrivacyPolicyURLKey));
}

void ZEQLegalsViewController::fullScreenSwitchTouched(ui::Control& sender)
{
    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    defaults.setBool(static_cast<ui::Switch&>(sender).isOn(), kOnAirBuildYourOwnFullscreenKey);
    defaults.synchronize();
}

// --- The hidden Da Rud switch ---

void ZEQLegalsViewController::handleLongPressGesture(ui::GestureRecognizer& recognizer)
{
    if (recognizer.state() != ui::GestureRecognizerState::Began)
        return;
    const bool on = !ZEQOnAirHelper::isOnAirVersion();
    ui::AlertView::showWithTitle("Da Rud!", "App will be closed in order changes to take place.", std::string("Cancel"), {"Close App"},
                                 ui::weakCall(this, [on](ZEQLegalsViewController& screen, ui::AlertView& alert, long buttonIndex) {
                                     if (buttonIndex != alert.cancelButtonIndex())
                                         screen.switchOnAir(on);
                                 }));
}

void ZEQLegalsViewController::switchOnAir(bool on)
{
    ZEQInterfaceSounds::playSoundForKey(on ? "ShortcutsDown" : "ShortcutsUp");
    ZEQOnAirHelper::setIsOnAirVersion(on);
    if (!on) {
        // Every stored default of the game goes, and only the game's own.
        auto& defaults = ZEQUserDefaults::standardUserDefaults();
        defaults.removePersistentDomainForName(ZEQAppEnvironment::shared().bundleIdentifier());
        defaults.synchronize();
    }
    // The waiting alert has no buttons; closing it by code answers nothing.
    auto waiting = ui::AlertView::showWithTitle("Waiting for updates to finish", "", std::nullopt, {}, nullptr);
    ZEQDeckManager::sharedManager()->waitForUpdatesWithTimeout(kUpdateWaitSeconds, [waiting](bool) {
        waiting->dismissWithClickedButtonIndex(0, true);
        removeDecksAndExit();
    });
}

void ZEQLegalsViewController::removeDecksAndExit()
{
    auto manager = ZEQDeckManager::sharedManager();
    auto removal = std::make_shared<DeckRemoval>();
    activeRemoval() = removal;
    ZEQDeckArray owned;
    ZEQDeckArray obtainable;
    manager->getOwnedDecks(&owned, &obtainable);
    for (const auto& list : {owned, obtainable})
        for (const auto& deck : list)
            removal->pending.emplace(deck.get(), deck->deckIdentifier());
    // The cleanup reports before the folders are gone; the process ends only once each removal
    // has been reported, so that no deck is left half deleted.
    std::weak_ptr<DeckRemoval> weakRemoval = removal;
    removal->deletions = ZEQNotificationCenter::defaultCenter().addObserverForName(
        ZEQDeckManagerDidDeleteDeckNotification, manager.get(), [weakRemoval](const ZEQNotification& notification) {
            auto state = weakRemoval.lock();
            const auto* deck = notification.value<std::shared_ptr<ZEQDeck>>(ZEQDeckManagerDeckKey);
            if (!state || !deck)
                return;
            state->pending.erase(deck->get());
            state->exitWhenDone();
        });
    manager->cleanupDecksDirectoryWithCompletionHandler(ui::weakCall(weakRemoval, [](DeckRemoval& state) {
        state.cleanupDone = true;
        state.exitWhenDone();
    }));
    NSThread::runInMainAfterDelay(kDeckRemovalDeadlineSeconds, ui::weakCall(weakRemoval, &DeckRemoval::exitAfterDeadline));
}
