/*
 * Drives one unattended round from the command line. fromArguments reads the options, prepare sets
 * a user default and may swap the shared clock, and start polls the deck manager until the named
 * deck is playable or the wait runs out. playRound then presents the game screen, sets a timer for
 * each scripted key and polls until the screen has gone, when it logs the results and quits. A
 * missing deck or screen ends the event loop with status 1.
 */
#include "ZEQPlayDeckOption.h"

#include "UIApplication.h"
#include "UIStoryboard.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "ZEQAppEnvironment.h"
#include "ZEQCard.h"
#include "ZEQCardResult.h"
#include "ZEQClock.h"
#include "ZEQDeck.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQDeckManager.h"
#include "ZEQFasterClock.h"
#include "ZEQGameResults.h"
#include "ZEQGameViewController.h"
#include "ZEQLog.h"
#include "ZEQShellScreens.h"
#include "ZEQTimer.h"
#include "ZEQUserDefaults.h"

#include <QApplication>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <utility>

namespace {

// The one table of key names. parseKeyPresses and isKeyName test names against it, so a script
// entry that got through parsing has a code here.
std::optional<int> keyNamed(const std::string& name)
{
    if (name == "space")
        return Qt::Key_Space;
    if (name == "down")
        return Qt::Key_Down;
    if (name == "up")
        return Qt::Key_Up;
    if (name == "escape")
        return Qt::Key_Escape;
    return std::nullopt;
}

// Real key events, sent to the screen's widget as the keyboard would.
void sendKeyEvents(int key, std::initializer_list<std::pair<QEvent::Type, bool>> events)
{
    // Only the first visible QGraphicsView among the top-level widgets gets the events; when there
    // is none, nothing is sent.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || !qobject_cast<QGraphicsView*>(widget))
            continue;
        for (auto [type, autoRepeat] : events) {
            QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
            // sendEvent delivers before it returns and does not take ownership, so an event on the
            // stack is enough.
            QCoreApplication::sendEvent(widget, &event);
        }
        return;
    }
}

void pressKey(int key)
{
    sendKeyEvents(key, {{QEvent::KeyPress, false}, {QEvent::KeyRelease, false}});
}

} // namespace

// The name is tried as a full identifier first, then as a short name behind the bundle identifier:
// with a bundle "a.b", "Animals" becomes "a.b.Deck.Animals".
std::shared_ptr<ZEQDeck> ZEQPlayDeckOption::findDeck(const std::string& name)
{
    auto manager = ZEQDeckManager::sharedManager();
    if (auto deck = manager->deckWithIdentifier(name))
        return deck;
    return manager->deckWithIdentifier(ZEQAppEnvironment::shared().bundleIdentifier() + ".Deck." + name);
}

// A name that is not in the table is ignored without a log line.
void ZEQPlayDeckOption::pressKeyNamed(const std::string& key)
{
    if (auto code = keyNamed(key))
        pressKey(*code);
}

bool ZEQPlayDeckOption::isKeyName(const std::string& key)
{
    return keyNamed(key).has_value();
}

void ZEQPlayDeckOption::sendKeyNamed(const std::string& key, KeyEvent event)
{
    auto code = keyNamed(key);
    if (!code)
        return;
    switch (event) {
    case KeyEvent::Press:
        sendKeyEvents(*code, {{QEvent::KeyPress, false}});
        break;
    case KeyEvent::AutoRepeat:
        // The release goes first, so that the pair leaves the key down.
        sendKeyEvents(*code, {{QEvent::KeyRelease, true}, {QEvent::KeyPress, true}});
        break;
    case KeyEvent::Release:
        sendKeyEvents(*code, {{QEvent::KeyRelease, false}});
        break;
    }
}

namespace {

void logResults(const ZEQGameViewController& game)
{
    const auto& results = game.gameResults();
    std::ostringstream line;
    line << "Round over: ";
    if (!results) {
        line << (game.gameCanceled() ? "cancelled" : "ended without results");
    } else {
        // Indexed by the card's state, so the order has to follow the state's values: 0 prints
        // "correct", 1 "pass" and 2 "time up".
        static const char* names[] = {"correct", "pass", "time up"};
        line << results->correctCards() << " correct, " << results->passedCards() << " passed, cards:";
        for (const auto& result : results->cardResults())
            line << " " << result->card()->cardIdentifier() << " (" << names[result->state()] << ")";
        line << ", movie: " << results->recordedMovieURL().value_or("(none)");
    }
    ZEQLog(line.str());
}

void playRound(const std::shared_ptr<ZEQDeck>& deck, const std::vector<ZEQPlayDeckOption::KeyPress>& presses)
{
    // The main window (the launch lid has a window of its own above it).
    auto delegate = ui::Application::shared().delegate();
    auto window = delegate ? delegate->window() : nullptr;
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) {
        ZEQLog("--play-deck: no screen to present the game over");
        QApplication::exit(1);
        return;
    }
    auto game = std::dynamic_pointer_cast<ZEQGameViewController>(
        ui::Storyboard(ZEQMainStoryboardName).instantiateViewControllerWithIdentifier(ZEQGameViewController::kStoryboardIdentifier));
    if (!game) {
        QApplication::exit(1);
        return;
    }
    game->setDeck(deck);
    game->configureCardViewOptions();
    // Rendered before the game is presented, so the picture shows the screen underneath and not
    // the game itself.
    game->setBlurryBackgroundImage(window->renderImage(true, 0));
    game->setAutoGamePlay(false);
    root->presentViewController(game, false, [game, presses] {
        for (const auto& press : presses) {
            // Read without a test below, because parseKeyPresses has already dropped the entries
            // with unknown names.
            auto key = keyNamed(press.key);
            // Each delay counts from the end of the presentation, not from the previous key, and
            // is cut to whole milliseconds.
            QTimer::singleShot(static_cast<int>(press.seconds * 1000), qApp, [key] { pressKey(*key); });
        }
    });
    // The game screen leaves by itself; once it is gone, the round is reported and the game ends.
    auto watch = std::make_shared<std::shared_ptr<ZEQTimer>>();
    *watch = ZEQTimer::scheduled(0.25, true, ZEQQueue::main(), [game, watch] {
        // Checked four times a second. A screen that is still being dismissed does not count as
        // gone, so the results are read only after the dismissal has ended.
        if (game->presentingViewController() || game->isBeingDismissed())
            return;
        (*watch)->invalidate();
        logResults(*game);
        QApplication::quit();
    });
}

} // namespace

std::optional<ZEQPlayDeckOption> ZEQPlayDeckOption::fromArguments(int argc, char** argv)
{
    std::optional<ZEQPlayDeckOption> option;
    std::string keys;
    double timeRate = 1;
    // The bound leaves room for a value after each option, so an option that stands last without
    // one is ignored. When an option is repeated, the last one wins.
    for (int i = 1; i + 1 < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--play-deck") {
            option.emplace();
            option->m_deck = argv[i + 1];
        } else if (argument == "--press-keys") {
            keys = argv[i + 1];
        } else if (argument == "--time-rate") {
            // Text that does not start with a number reads as 0 and so becomes 1; a rate of 20
            // becomes 10.
            timeRate = std::clamp(std::atof(argv[i + 1]), 1.0, 10.0);
        }
    }
    // Applied after the loop, so the options may come in any order; without --play-deck the keys
    // and the rate are dropped.
    if (option) {
        option->m_keyPresses = parseKeyPresses(keys);
        option->m_timeRate = timeRate;
    }
    return option;
}

std::vector<ZEQPlayDeckOption::KeyPress> ZEQPlayDeckOption::parseKeyPresses(const std::string& script)
{
    std::vector<KeyPress> presses;
    std::istringstream entries(script);
    std::string entry;
    while (std::getline(entries, entry, ',')) {
        auto colon = entry.find(':');
        char* end = nullptr;
        double seconds = colon == std::string::npos ? -1 : std::strtod(entry.c_str(), &end);
        std::string key = colon == std::string::npos ? std::string() : entry.substr(colon + 1);
        // The number must reach right up to the colon, so "1.5x:space" is skipped. The test for a
        // missing colon comes first because the pointer arithmetic after it needs a real position.
        if (colon == std::string::npos || end != entry.c_str() + colon || seconds < 0 || !keyNamed(key)) {
            ZEQLog("--press-keys: skipping '" + entry + "'");
            continue;
        }
        presses.push_back({seconds, key});
    }
    return presses;
}

void ZEQPlayDeckOption::prepare() const
{
    ZEQUserDefaults::standardUserDefaults().setBool(true, ZEQDeckCollectionViewController::kDidAutoShowIntroViewKey);
    // The faster clock wraps the one shared until now; at a rate of 1 the shared clock stays as it
    // is.
    if (m_timeRate != 1)
        ZEQClock::setShared(std::make_shared<ZEQFasterClock>(ZEQClock::sharedPointer(), m_timeRate));
}

void ZEQPlayDeckOption::start() const
{
    auto name = m_deck;
    // A copy to rescale: QTimer knows nothing of the game's clock, so at a rate of 2 a key at 3
    // seconds is sent after 1.5.
    auto presses = m_keyPresses;
    // The keys' seconds are the game's.
    for (auto& press : presses)
        press.seconds /= m_timeRate;
    // The shelf loads the decks as it appears; the round waits for the deck to be among them.
    auto waited = std::make_shared<int>(0);
    auto poll = std::make_shared<std::shared_ptr<ZEQTimer>>();
    *poll = ZEQTimer::scheduled(0.25, true, ZEQQueue::main(), [name, presses, waited, poll] {
        auto manager = ZEQDeckManager::sharedManager();
        auto deck = ZEQPlayDeckOption::findDeck(name);
        bool ready = deck && deck->deckState() == ZEQDeckStatePlayable;
        // The 240th poll without a playable deck gives up, which at 0.25 seconds a poll is one
        // minute of the timer's time.
        if (!ready && ++*waited < 240)
            return;
        (*poll)->invalidate();
        if (!ready) {
            ZEQLog("--play-deck: no playable deck '" + name + "'");
            QApplication::exit(1);
            return;
        }
        playRound(deck, presses);
    });
}
