/*
 * Plays the running application through from the shelf of decks to finished games and back, as a
 * player with mouse and keyboard would, and logs and pictures what it sees. The command line
 * becomes an option object, whose prepare() has to come before start() because it may replace the
 * shared clock. start() makes a tour that a timer polls every 0.1 seconds: it waits until the
 * current step's condition holds, runs its action and moves on. A step that takes too long ends
 * the program with exit code 1; the end of the tour quits it normally.
 */
#include "ZEQDeckTourOption.h"

#include "UIAlertView.h"
#include "UIButton.h"
#include "UICollectionView.h"
#include "UINavigationController.h"
#include "ZEQCard.h"
#include "ZEQCardResult.h"
#include "ZEQClock.h"
#include "ZEQDeck.h"
#include "ZEQDeckCollectionSection.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQDeckCollectionViewItem.h"
#include "ZEQDeckManager.h"
#include "ZEQDeckViewController.h"
#include "ZEQFasterClock.h"
#include "ZEQGameResults.h"
#include "ZEQGameState.h"
#include "ZEQGameViewController.h"
#include "ZEQLog.h"
#include "ZEQNavigationController.h"
#include "ZEQPlayDeckOption.h"
#include "ZEQProcessMemory.h"
#include "ZEQResultCollectionViewCell.h"
#include "ZEQResultCollectionViewController.h"
#include "ZEQThreeButtons.h"
#include "ZEQTimer.h"

#include <QApplication>
#include <QGraphicsView>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Measured on the shared clock, which runs faster when the tour does, so poll() multiplies it by
// the time rate: at rate 4 a step has 160 seconds of that clock.
constexpr double kStepTimeoutSeconds = 40;
// The step that every round after the first starts from.
constexpr const char* kNextRoundStep = "the next round is on";

QGraphicsView* screenView()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<QGraphicsView*>(widget); view && view->isVisible())
            return view;
    return nullptr;
}

// A real click at the centre of the view, sent to the screen's widget as the mouse would.
void click(ui::View& target)
{
    auto* view = screenView();
    if (!view)
        return;
    // Worked out once, before the press: the reaction to the press may move or remove the target,
    // and the release has to land on the same point.
    ui::Point point = target.convertPoint(target.bounds().center(), nullptr);
    QPointF local = view->mapFromScene(QPointF(point.x, point.y));
    QPointF global = view->viewport()->mapToGlobal(local);
    // Qt's second button argument is the state after the event, hence the left button for a press
    // and none for a release. sendEvent() delivers at once, so the click has been handled when
    // this function returns.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &release);
}

// The mouse button pressed, or released, with Control (a two-finger touch here) at a point of the screen.
void controlMouse(ui::Point point, bool press)
{
    auto* view = screenView();
    if (!view)
        return;
    QPointF local = view->mapFromScene(QPointF(point.x, point.y));
    QPointF global = view->viewport()->mapToGlobal(local);
    QMouseEvent event(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                      press ? Qt::LeftButton : Qt::NoButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(view->viewport(), &event);
}

ui::ViewController* topScreen()
{
    auto navigation = ZEQNavigationController::shared();
    return navigation ? navigation->topViewController() : nullptr;
}

// Null unless the deck screen is on top and has fully appeared, so a step that waits on it does
// not act in the middle of a change of screens.
ZEQDeckViewController* deckScreen()
{
    auto* screen = dynamic_cast<ZEQDeckViewController*>(topScreen());
    return screen && screen->appearance() == ui::ViewController::Appearance::Appeared ? screen : nullptr;
}

// The bar in front of the deck screen, once no change of bars is under way.
ZEQThreeButtons* frontBar(ZEQDeckViewController& screen)
{
    const auto& bars = screen.buttonsView()->subviews();
    if (bars.empty() || screen.isExchangingBars())
        return nullptr;
    return dynamic_cast<ZEQThreeButtons*>(bars.back().get());
}

bool isFront(const std::shared_ptr<ZEQThreeButtons>& bar)
{
    auto* screen = deckScreen();
    return screen && frontBar(*screen) == bar.get();
}

// "ready" is asked again at each poll until it holds; "act" then runs once, within the same poll,
// so it may rely on what "ready" has just checked. An empty "act" is allowed.
struct Step {
    std::string name;
    std::function<bool()> ready;
    std::function<void()> act;
};

// Where a view lies in a picture of the screen's widget, in its pixels: "x y width height".
std::string placeInPicture(const ui::View& target)
{
    auto* view = screenView();
    if (!view)
        return "0 0 0 0";
    // The rectangle goes from the view to the scene, then to the widget, and last to the pixels of
    // the picture: at a pixel ratio of 2, a card at x 10 and 100 wide is given as 20 and 200.
    ui::Rect rect = target.convertRect(target.bounds(), nullptr);
    QRect shown = view->mapFromScene(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height)).boundingRect();
    double ratio = view->devicePixelRatioF();
    return std::to_string(std::lround(shown.x() * ratio)) + " " + std::to_string(std::lround(shown.y() * ratio)) + " "
           + std::to_string(std::lround(shown.width() * ratio)) + " " + std::to_string(std::lround(shown.height() * ratio));
}

// A held key repeats as the X server repeats it: after a delay, about 18 times a second.
constexpr double kAutoRepeatDelaySeconds = 0.5;
constexpr double kAutoRepeatIntervalSeconds = 1.0 / 18;

// A moment of a round: seconds after its game screen appeared, or after it went and the deck
// screen showed the round's results.
struct Moment {
    enum class Anchor { GameScreen, Results };
    Anchor anchor = Anchor::GameScreen;
    double seconds = 0;
};

// One entry of a round's script: a key pressed (or held until `heldUntil`), or a picture taken.
struct ScriptEntry {
    // Start and end carry their own anchors, so a key can be held from the game into the results:
    // "4-results+1:down" is pressed 4 seconds into the round and released 1 second after its
    // results appear.
    Moment at;
    std::optional<Moment> heldUntil;
    std::string action; // a key's name, or "picture"
};

using RoundScript = std::vector<ScriptEntry>;

// "results+1.5" gives 1.5 seconds after the results, "4" gives 4 seconds after the game screen.
// The whole text has to be a number: an empty one, "4x" and a negative one give nothing.
std::optional<Moment> parseMoment(const std::string& text)
{
    Moment moment;
    std::string number = text;
    const std::string results = "results+";
    if (text.rfind(results, 0) == 0) {
        moment.anchor = Moment::Anchor::Results;
        number = text.substr(results.size());
    }
    char* end = nullptr;
    moment.seconds = std::strtod(number.c_str(), &end);
    if (number.empty() || end != number.c_str() + number.size() || moment.seconds < 0)
        return std::nullopt;
    return moment;
}

std::optional<ScriptEntry> parseScriptEntry(const std::string& entry)
{
    const auto colon = entry.rfind(':');
    if (colon == std::string::npos)
        return std::nullopt;
    ScriptEntry parsed;
    parsed.action = entry.substr(colon + 1);
    const std::string when = entry.substr(0, colon);
    // "<from>-<to>": the first "-" after the start (a moment has no sign).
    const auto dash = when.find('-', 1);
    auto at = parseMoment(when.substr(0, dash));
    if (!at)
        return std::nullopt;
    parsed.at = *at;
    if (dash != std::string::npos) {
        parsed.heldUntil = parseMoment(when.substr(dash + 1));
        if (!parsed.heldUntil || !ZEQPlayDeckOption::isKeyName(parsed.action))
            return std::nullopt;
    }
    if (parsed.action != "picture" && !ZEQPlayDeckOption::isKeyName(parsed.action))
        return std::nullopt;
    return parsed;
}

// "4:space,9.6:down;8.5:space" -> the first round's script, the second's; malformed entries are
// skipped with a log line.
std::vector<RoundScript> parseRoundScripts(const std::string& text)
{
    std::vector<RoundScript> scripts;
    if (text.empty())
        return scripts;
    std::istringstream rounds(text);
    std::string round;
    // A round left empty, as in "4:space;;6:down", still adds an empty script, so the later
    // scripts keep their round numbers. An empty text, returned above, gives no scripts at all,
    // which makes playRoundKeys() use its default keys.
    while (std::getline(rounds, round, ';')) {
        RoundScript script;
        std::istringstream entries(round);
        std::string entry;
        while (std::getline(entries, entry, ',')) {
            if (auto parsed = parseScriptEntry(entry))
                script.push_back(*parsed);
            else
                ZEQLog("--press-keys: skipping '" + entry + "'");
        }
        scripts.push_back(std::move(script));
    }
    return scripts;
}

// Lives through its timers, whose callbacks hold it by shared pointer, so it has to be made with
// make_shared. m_next and m_stepStart track the steps; m_game and m_round tell the other methods
// which round is being watched.
class Tour : public std::enable_shared_from_this<Tour> {
public:
    Tour(std::string deckName, std::string screenshots, std::vector<RoundScript> scripts, int rounds, double timeRate, bool updateWords)
        : m_deckName(std::move(deckName))
        , m_screenshots(std::move(screenshots))
        , m_scripts(std::move(scripts))
        , m_rounds(rounds)
        , m_timeRate(timeRate)
        , m_updateWords(updateWords)
    {
    }

    void run()
    {
        buildSteps();
        m_stepStart = ZEQClock::shared().monotonicSeconds();
        auto self = shared_from_this();
        m_timer = ZEQTimer::scheduled(0.1, true, ZEQQueue::main(), [self] { self->poll(); });
    }

private:
    void poll()
    {
        if (m_next >= m_steps.size())
            return;
        // Runs at each poll, before the step's own test: some of these moments are short, and a
        // step's action could change the screen before they are seen.
        noteTheCountDown();
        startTheResultsMoments();
        pictureOfANewCard();
        pictureOfTheResultCards();
        auto& step = m_steps[m_next];
        if (!step.ready()) {
            // The name of the step that stalled is logged and the exit code is 1, so a script
            // running the tour can tell failure from the quit() at its end.
            if (ZEQClock::shared().monotonicSeconds() - m_stepStart > kStepTimeoutSeconds * m_timeRate) {
                ZEQLog("Tour: the step \"" + step.name + "\" did not come about");
                m_timer->invalidate();
                QApplication::exit(1);
            }
            return;
        }
        ZEQLog("Tour: " + step.name);
        // Moved on before the action runs, because the action may itself set m_next: "the paper is
        // put away" sends it back for another round, and an increment afterwards would skip the
        // step it chose.
        ++m_next;
        m_stepStart = ZEQClock::shared().monotonicSeconds();
        if (step.act)
            step.act();
    }

    // The log says when each round's countdown began, counted from the round's game screen: a
    // round starts only when the device is held to the forehead.
    void noteTheCountDown()
    {
        // Passes once a round; playRoundKeys() clears m_countDownNoted. dynamic_cast on a null
        // state gives null, so a game screen without a state is passed over too.
        if (!m_game || m_countDownNoted || !dynamic_cast<const ZEQGameStateCountdownRunning*>(m_game->gameState().get()))
            return;
        m_countDownNoted = true;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", ZEQClock::shared().monotonicSeconds() - m_roundStart);
        ZEQLog("Tour: round " + std::to_string(m_round) + " count-down began " + seconds + " s after the game screen");
    }

    // A card that has come to rest on the game screen, undecided, leaves a picture, and the log
    // says where in it the card's face lies.
    void pictureOfANewCard()
    {
        // A resting card is met at many polls in a row; comparing it with the last one pictured
        // keeps it to one picture.
        if (m_round > 2 || !m_game || !m_game->presentingViewController() || m_game->isDrawingCard() || !m_game->currentCard()
            || m_game->currentCard() == m_pictured || m_game->currentCardView().isHidden() || !m_game->gameStateView().isHidden()
            || !m_game->gameState() || !m_game->gameState()->isDisplayingWord())
            return;
        // Remembered before the picture is taken, so a picture that fails is not tried again at
        // the next poll. The first card of round 1 is named "3-round-card-1".
        m_pictured = m_game->currentCard();
        const std::string name = (m_round == 1 ? "3-round-card-" : "8-second-round-card-") + std::to_string(++m_cardsPictured);
        if (!screenshot(name))
            return;
        ZEQLog("Tour: card " + m_pictured->cardIdentifier() + " at " + placeInPicture(m_game->currentCardImageView()) + " in " + name);
    }

    // Once every result of the first round is on the screen and has come to rest (before the
    // summary and the movie paper follow), a picture of them, and where each card lies in it.
    void pictureOfTheResultCards()
    {
        auto* screen = deckScreen();
        if (m_round != 1 || m_resultsPictured || !screen || !m_game || screen->gameResults() != m_game->gameResults()
            || !m_game->gameResults())
            return;
        auto& results = *screen->resultCollectionViewController();
        const std::size_t count = m_game->gameResults()->cardResults().size();
        // Any of these starts the wait over. With 5 results complete at 20.0 seconds, the picture
        // is taken at the first poll from 20.6 on; m_resultsComplete at 0 means the wait has not
        // begun.
        if (count == 0 || results.displayedResults().size() < count || results.showSummary()) {
            m_resultsComplete = 0;
            return;
        }
        double now = ZEQClock::shared().monotonicSeconds();
        if (m_resultsComplete == 0)
            m_resultsComplete = now;
        if (now - m_resultsComplete < 0.6)
            return;
        m_resultsPictured = true;
        if (screenshot("4-result-cards"))
            logResultCards("4-result-cards");
    }

    // The cards of the results on the screen, where the picture of the results shows them.
    void logResultCards(const std::string& name)
    {
        auto* screen = deckScreen();
        if (!screen)
            return;
        for (const auto& cell : screen->resultCollectionViewController()->collectionView().visibleCells()) {
            auto* result = dynamic_cast<ZEQResultCollectionViewCell*>(cell.get());
            if (result && result->cardResult() && result->cardResult()->card())
                ZEQLog("Tour: result " + result->cardResult()->card()->cardIdentifier() + " at " + placeInPicture(result->cardImageView())
                       + " in " + name);
        }
    }

    // True only when a file was written, which callers test before they log places in it. m_round
    // is 0 before the first game, so the pictures of the shelf and the deck screen pass the limit;
    // after a third round even the closing shelf picture is left out.
    bool screenshot(const std::string& name)
    {
        auto* view = screenView();
        if (!view || m_screenshots.empty() || m_round > 2)
            return false;
        const std::string path = m_screenshots + "/" + name + ".png";
        std::error_code error;
        std::filesystem::create_directories(m_screenshots, error);
        if (!view->grab().save(QString::fromStdString(path), "PNG")) {
            ZEQLog("Tour: the picture could not be written to " + path);
            return false;
        }
        ZEQLog("Tour: picture " + path);
        return true;
    }

    // Where a key lands at this moment, as a player would name it.
    std::string placeNow() const
    {
        const std::string round = " of round " + std::to_string(m_round);
        if (m_game && m_game->presentingViewController()) {
            const auto* state = m_game->gameState().get();
            // A missing state has to be caught first, because isGameFinished() is called through
            // the pointer further down. What is neither prompt, countdown nor finished counts as
            // the cards.
            if (!state)
                return "the game screen before its round" + round;
            if (dynamic_cast<const ZEQGameStateInitial*>(state))
                return "the hold prompt" + round;
            if (dynamic_cast<const ZEQGameStateCountdownRunning*>(state))
                return "the countdown" + round;
            if (state->isGameFinished())
                return "the time-up card" + round;
            return "the cards" + round;
        }
        auto* screen = deckScreen();
        if (screen && m_game && m_game->gameResults() && screen->gameResults() == m_game->gameResults())
            return "the results" + round;
        return screen ? "the deck screen" : "another screen";
    }

    void sendKey(const std::string& key, ZEQPlayDeckOption::KeyEvent event, int scriptRound)
    {
        // Releases are sent but not logged. The script's round is logged apart from placeNow(),
        // which names the current one: a late key of round 1 may land in round 2.
        if (event != ZEQPlayDeckOption::KeyEvent::Release) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.2f", ZEQClock::shared().monotonicSeconds() - m_roundStart);
            ZEQLog("Tour: round " + std::to_string(scriptRound) + "'s " + key
                   + (event == ZEQPlayDeckOption::KeyEvent::AutoRepeat ? " (repeat)" : "") + " at " + seconds + " s on " + placeNow());
        }
        ZEQPlayDeckOption::sendKeyNamed(key, event);
    }

    // Runs `act` at the moment: now plus its seconds for the game screen's moments, else once the
    // round's results are shown.
    void atMoment(const Moment& moment, std::function<void()> act)
    {
        // These wait in m_afterResults, since the end of the round is not known yet;
        // startTheResultsMoments() turns them into timers. The other moments count from now, so
        // playScript() has to run as the game screen appears.
        if (moment.anchor == Moment::Anchor::Results) {
            m_afterResults.push_back({moment.seconds, std::move(act)});
            return;
        }
        ZEQTimer::scheduled(moment.seconds, false, ZEQQueue::main(), std::move(act));
    }

    void startTheResultsMoments()
    {
        // The game screen gone and the deck screen fully shown is taken as the start of the
        // results. Clearing the list afterwards keeps the next poll from starting the same actions
        // again.
        if (m_afterResults.empty() || !m_game || m_game->presentingViewController() || !deckScreen())
            return;
        for (auto& [seconds, act] : m_afterResults)
            ZEQTimer::scheduled(seconds, false, ZEQQueue::main(), std::move(act));
        m_afterResults.clear();
    }

    void playScript(const RoundScript& script)
    {
        auto self = shared_from_this();
        // Copied, because m_round may have moved on when the timers fire.
        const int round = m_round;
        for (const auto& entry : script) {
            const std::string action = entry.action;
            if (action == "picture") {
                char name[64];
                std::snprintf(name, sizeof name, "%s-at-%gs", round == 1 ? "3-round" : "8-second-round", entry.at.seconds);
                atMoment(entry.at, [self, picture = std::string(name)] { self->screenshot(picture); });
                continue;
            }
            if (!entry.heldUntil) {
                atMoment(entry.at, [self, action, round] {
                    self->sendKey(action, ZEQPlayDeckOption::KeyEvent::Press, round);
                    self->sendKey(action, ZEQPlayDeckOption::KeyEvent::Release, round);
                });
                continue;
            }
            // Held: the press, the repeats after the delay, the release.
            auto repeats = std::make_shared<std::shared_ptr<ZEQTimer>>();
            // "4-6:down" presses at 4, repeats first at 4.5 and then about 18 times a second until
            // the release at 6. The timer slot is shared because its content changes, from the
            // delay timer to the repeating one, and the release has to stop whichever is there.
            auto released = std::make_shared<bool>(false);
            atMoment(entry.at, [self, action, round, repeats, released] {
                // The release comes first when its moment lies before that of the press; pressing
                // after it would leave the key down.
                if (*released)
                    return;
                self->sendKey(action, ZEQPlayDeckOption::KeyEvent::Press, round);
                *repeats = ZEQTimer::scheduled(kAutoRepeatDelaySeconds, false, ZEQQueue::main(), [self, action, round, repeats, released] {
                    if (*released)
                        return;
                    self->sendKey(action, ZEQPlayDeckOption::KeyEvent::AutoRepeat, round);
                    *repeats = ZEQTimer::scheduled(kAutoRepeatIntervalSeconds, true, ZEQQueue::main(), [self, action, round] {
                        self->sendKey(action, ZEQPlayDeckOption::KeyEvent::AutoRepeat, round);
                    });
                });
            });
            atMoment(*entry.heldUntil, [self, action, round, repeats, released] {
                *released = true;
                if (*repeats)
                    (*repeats)->invalidate();
                self->sendKey(action, ZEQPlayDeckOption::KeyEvent::Release, round);
            });
        }
    }

    // By default: forehead, the countdown, one card guessed, then the three-finger tap ends the round.
    void playRoundKeys()
    {
        // Reset for each round: card pictures are numbered from 1 again, and actions still waiting
        // for an earlier round's results are dropped so that they do not run in this one.
        m_cardsPictured = 0;
        m_countDownNoted = false;
        m_roundStart = ZEQClock::shared().monotonicSeconds();
        m_afterResults.clear();
        // The start screen as the players first see it.
        auto self = shared_from_this();
        ZEQTimer::scheduled(2.0, false, ZEQQueue::main(),
                            [self] { self->screenshot(self->m_round == 1 ? "3-round-start" : "8-second-round-start"); });
        if (!m_scripts.empty()) {
            // Rounds beyond the last script repeat it: with 2 scripts, round 5 takes min(5, 2) - 1
            // = 1, the second. m_round is at least 1 here, so the index cannot go below 0.
            playScript(m_scripts[std::min<std::size_t>(static_cast<std::size_t>(m_round), m_scripts.size()) - 1]);
            return;
        }
        // The picture at 5.9 seconds falls between the guess at 5.6 and the end of the round at
        // 6.4; moving one of these times means checking the others.
        for (auto [seconds, key] : {std::pair{0.5, "space"}, {5.6, "down"}, {6.4, "escape"}}) {
            std::string name = key;
            ZEQTimer::scheduled(seconds, false, ZEQQueue::main(), [name] { ZEQPlayDeckOption::pressKeyNamed(name); });
        }
        ZEQTimer::scheduled(5.9, false, ZEQQueue::main(), [self] { self->screenshot(self->m_round == 1 ? "3-round" : "8-second-round"); });
    }

    // Control and the button held beside the deck screen's content; "Yes" when asked; then the
    // round, once the list has been fetched and its alerts are gone.
    void askForTheWordList()
    {
        // Not null, because the step that calls this has just tested the deck screen. The point is
        // 4 units in from the left edge of the background, halfway down.
        auto* screen = deckScreen();
        const auto& background = screen->layout().backgroundTapView();
        const ui::Point beside = background->convertPoint({background->bounds().minX() + 4, background->bounds().midY()}, nullptr);
        controlMouse(beside, true);
        auto self = shared_from_this();
        ZEQTimer::scheduled(2.5, false, ZEQQueue::main(), [beside] { controlMouse(beside, false); });
        auto watch = std::make_shared<std::shared_ptr<ZEQTimer>>();
        *watch = ZEQTimer::scheduled(0.1, true, ZEQQueue::main(), [self, watch, asked = std::make_shared<bool>(false)] {
            auto alerts = ui::AlertView::visibleAlerts();
            // "Yes" starts the update at once: from then on it runs until its alerts are gone.
            const bool updating = ZEQDeckManager::sharedManager()->isUpdatingOnAirResources();
            if (!*asked && !alerts.empty() && alerts.front()->numberOfButtons() == 2) {
                *asked = true;
                ZEQLog("Tour: asked \"" + alerts.front()->title() + "\"");
                alerts.front()->tapButtonAtIndex(alerts.front()->firstOtherButtonIndex());
                return;
            }
            // All of this has to fit into the time limit of "the first round is on", the step
            // waiting meanwhile. A later alert that needs a tap is not tapped here, so it would
            // hold the tour until that limit runs out.
            if (!*asked || updating || !alerts.empty() || !deckScreen())
                return;
            (*watch)->invalidate();
            watch->reset();
            ZEQLog("Tour: the word list is in");
            self->m_round = 1;
            click(*deckScreen()->playButtonsView()->middleButton());
        });
    }

    void logMemory()
    {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.1f", static_cast<double>(ZEQProcessMemory::residentBytes().value_or(0)) / (1 << 20));
        ZEQLog("Tour: round " + std::to_string(m_round) + " over, resident memory " + figure + " MB");
    }

    bool roundIsOver() const
    {
        // Two missing results would compare equal, so the game's own are tested as well. The
        // summary comes after the single results, so its showing means that the round's display is
        // complete.
        auto* screen = deckScreen();
        return screen && m_game && !m_game->presentingViewController() && screen->gameResults() == m_game->gameResults()
               && m_game->gameResults() && screen->resultCollectionViewController()->showSummary();
    }

    std::size_t stepNamed(const std::string& name) const
    {
        for (std::size_t i = 0; i < m_steps.size(); ++i)
            if (m_steps[i].name == name)
                return i;
        return m_steps.size();
    }

    void buildSteps()
    {
        // A raw pointer: the steps are members of the tour and cannot outlive it, while a shared
        // pointer in them would make the tour own itself.
        auto self = this;
        m_steps = {
            {"the deck is on the shelf",
             [self] {
                 // Sets m_deck as a side effect, and the later steps rely on it.
                 self->m_deck = ZEQPlayDeckOption::findDeck(self->m_deckName);
                 auto* shelf = dynamic_cast<ZEQDeckCollectionViewController*>(topScreen());
                 if (!self->m_deck || self->m_deck->deckState() != ZEQDeckStatePlayable || !shelf
                     || shelf->appearance() != ui::ViewController::Appearance::Appeared
                     || !ZEQDeckManager::sharedManager()->didFinishAllInitialDeckUpdates())
                     return false;
                 const auto& items = shelf->ownedDeckItems();
                 // The deck must also be among the shelf's items, or the action that follows would
                 // find no row and scroll to row 0.
                 return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item->deck() == self->m_deck; });
             },
             [self] {
                 auto* shelf = dynamic_cast<ZEQDeckCollectionViewController*>(topScreen());
                 const auto& items = shelf->ownedDeckItems();
                 long row = 0;
                 for (std::size_t i = 0; i < items.size(); ++i)
                     if (items[i]->deck() == self->m_deck)
                         row = static_cast<long>(i);
                 self->m_deckIndexPath = ui::IndexPath::forItem(row, ZEQDeckCollectionSectionOwned);
                 shelf->collectionView().scrollToItemAtIndexPath(self->m_deckIndexPath,
                                                                 ui::CollectionViewScrollPosition::CenteredVertically, false);
             }},
            {"the deck's cover is on screen", [self] { return ZEQClock::shared().monotonicSeconds() - self->m_stepStart > 1.0; },
             [self] {
                 auto* shelf = dynamic_cast<ZEQDeckCollectionViewController*>(topScreen());
                 self->screenshot("1-shelf");
                 if (auto cell = shelf->collectionView().cellForItemAtIndexPath(self->m_deckIndexPath))
                     click(*cell);
             }},
            {"the deck screen is open", [] { return deckScreen() && isFront(deckScreen()->playButtonsView()); },
             [self] {
                 self->screenshot("2-deck");
                 if (self->m_updateWords) {
                     self->askForTheWordList();
                     return;
                 }
                 self->m_round = 1;
                 click(*deckScreen()->playButtonsView()->middleButton());
             }},
            {"the first round is on",
             [self] {
                 // Asks topScreen() and not deckScreen(): the deck screen stays on top of the
                 // navigation under the presented game screen but need not count as appeared.
                 auto* screen = dynamic_cast<ZEQDeckViewController*>(topScreen());
                 return screen && screen->gameViewController() && screen->gameViewController()->presentingViewController();
             },
             [self] {
                 self->m_game = dynamic_cast<ZEQDeckViewController*>(topScreen())->gameViewController();
                 self->playRoundKeys();
             }},
            {"the first round's results are shown", [self] { return self->roundIsOver(); }, [self] { self->screenshot("4-results"); }},
            {"the movie paper is out", [] { return deckScreen() && isFront(deckScreen()->shareMovieButtonsView()); },
             [self] {
                 self->m_firstMovie = self->m_game->gameResults()->recordedMovieURL().value_or("");
                 ZEQLog("Tour: first movie " + self->m_firstMovie);
                 self->screenshot("5-paper");
                 click(*deckScreen()->shareMovieButtonsView()->middleButton());
             }},
            {"the movie is saved", [] { return deckScreen() && isFront(deckScreen()->sharedMovieButtonsView()); },
             [self] { self->screenshot("6-saved"); }},
            {"the play bar is back", [] { return deckScreen() && isFront(deckScreen()->playButtonsView()); },
             [self] {
                 self->screenshot("7-play-again");
                 self->logMemory();
                 self->m_round = 2;
                 click(*deckScreen()->playButtonsView()->middleButton());
             }},
            {kNextRoundStep,
             [self] {
                 auto* screen = dynamic_cast<ZEQDeckViewController*>(topScreen());
                 // The earlier game is still held in m_game, so the new one cannot have the same
                 // address and the comparison is reliable.
                 return screen && screen->gameViewController() && screen->gameViewController() != self->m_game
                        && screen->gameViewController()->presentingViewController();
             },
             [self] {
                 self->m_game = dynamic_cast<ZEQDeckViewController*>(topScreen())->gameViewController();
                 if (self->m_round == 2)
                     ZEQLog(std::string("Tour: first movie deleted: ") + (fs::exists(self->m_firstMovie) ? "no" : "yes"));
                 self->playRoundKeys();
             }},
            {"the round's results are shown", [self] { return self->roundIsOver(); }, {}},
            {"the movie paper is out again", [] { return deckScreen() && isFront(deckScreen()->shareMovieButtonsView()); },
             [self] {
                 self->screenshot("9-second-paper");
                 click(*deckScreen()->shareMovieButtonsView()->leftButton());
             }},
            {"the paper is put away", [] { return deckScreen() && isFront(deckScreen()->playButtonsView()); },
             [self] {
                 self->logMemory();
                 // With 3 rounds, the counter goes to 3 after round 2 and the steps from
                 // kNextRoundStep run again; after round 3 the left button leads back to the
                 // shelf.
                 if (self->m_round >= self->m_rounds) {
                     click(*deckScreen()->playButtonsView()->leftButton());
                     return;
                 }
                 // Another round, from the same deck screen.
                 ++self->m_round;
                 click(*deckScreen()->playButtonsView()->middleButton());
                 self->m_next = self->stepNamed(kNextRoundStep);
             }},
            {"back on the shelf",
             [] {
                 auto* shelf = dynamic_cast<ZEQDeckCollectionViewController*>(topScreen());
                 return shelf && shelf->appearance() == ui::ViewController::Appearance::Appeared;
             },
             [self] {
                 self->screenshot("10-shelf");
                 ZEQLog(std::string("Tour over: deck opened: ") + (self->m_deck->isDeckOpened() ? "yes" : "no"));
                 self->m_timer->invalidate();
                 QApplication::quit();
             }},
        };
    }

    std::string m_deckName;
    std::string m_screenshots;
    std::shared_ptr<ZEQDeck> m_deck;
    ui::IndexPath m_deckIndexPath;
    std::vector<RoundScript> m_scripts;
    // What waits for the round's results, with its seconds after them.
    std::vector<std::pair<double, std::function<void()>>> m_afterResults;
    std::shared_ptr<ZEQGameViewController> m_game;
    std::shared_ptr<ZEQCard> m_pictured;
    int m_cardsPictured = 0;
    bool m_countDownNoted = false;
    double m_roundStart = 0;
    bool m_resultsPictured = false;
    double m_resultsComplete = 0;
    std::string m_firstMovie;
    int m_round = 0;
    int m_rounds = 2;
    double m_timeRate = 1;
    bool m_updateWords = false;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    double m_stepStart = 0;
    std::shared_ptr<ZEQTimer> m_timer;
};

} // namespace

std::optional<ZEQDeckTourOption> ZEQDeckTourOption::fromArguments(int argc, char** argv)
{
    std::optional<ZEQDeckTourOption> option;
    std::string screenshots;
    std::string keys;
    int rounds = 2;
    double timeRate = 1;
    // Stops one short of the end, since the options here take the next argument as their value.
    // The values are gathered apart so that they may stand before "--tour-deck"; without that
    // option they are dropped.
    for (int i = 1; i + 1 < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--tour-deck") {
            option.emplace();
            option->m_deck = argv[i + 1];
        } else if (argument == "--screenshots") {
            screenshots = argv[i + 1];
        } else if (argument == "--press-keys") {
            keys = argv[i + 1];
        } else if (argument == "--rounds") {
            // Two at least, because the list of steps plays a second round in any case; text that
            // is no number reads as 0 and gives 2.
            rounds = std::max(2, std::atoi(argv[i + 1]));
        } else if (argument == "--time-rate") {
            // "0.5" and text that is no number give 1, "50" gives 10.
            timeRate = std::clamp(std::atof(argv[i + 1]), 1.0, 10.0);
        }
    }
    // Looked for separately, as it has no value and may be the last argument, which the loop does
    // not reach.
    const bool updateWords = std::any_of(argv + 1, argv + argc,
                                         [](const char* argument) { return std::string(argument) == "--update-words"; });
    if (option) {
        option->m_rounds = rounds;
        option->m_timeRate = timeRate;
        option->m_updateWords = updateWords;
        option->m_screenshots = screenshots;
        option->m_keyScripts = keys;
    }
    return option;
}

void ZEQDeckTourOption::prepare() const
{
    ZEQPlayDeckOption().prepare();
    // Has to happen before run() takes its first reading, or the first step's start would be
    // measured on another scale. The exact comparison works because the rate is 1 by default and
    // clamped to exactly 1 from below.
    if (m_timeRate != 1)
        ZEQClock::setShared(std::make_shared<ZEQFasterClock>(ZEQClock::sharedPointer(), m_timeRate));
}

void ZEQDeckTourOption::start() const
{
    // The temporary pointer ends with this statement; the timer's callback made in run() keeps the
    // tour alive.
    std::make_shared<Tour>(m_deck, m_screenshots, parseRoundScripts(m_keyScripts), m_rounds, m_timeRate, m_updateWords)->run();
}
