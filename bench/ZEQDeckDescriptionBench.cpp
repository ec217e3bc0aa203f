// Opening a deck whose description holds 100,000 characters, from the shelf to the deck screen at
// rest, and closing it again (the deck keeps the whole text; the screen is handed as much as it
// shows, which the bench prints): each frame (the animation tick and the drawing of the screen, at
// scale 2 on one core, on a stepped clock) must stay within a 60 Hz frame (16.7 ms). The tap that
// starts the opening, which lays the description out, is printed beside them (run with a short
// description to see what the description adds). The shelf, its decks and the deck screen are the
// application's own; the description is given to the first owned deck.
//   ZEQDeckDescriptionBench [round trips] [description length]

#include "ZEQTransitionTestSupport.h"
#include "UITesting.h"
#include "UIWindow.h"
#include "ZEQBackgroundJobs.h"
#include "ZEQBenchScreen.h"
#include "ZEQBenchShelf.h"
#include "ZEQBenchSupport.h"
#include "ZEQClock.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQDeckDescriptionViewController.h"
#include "ZEQDeckManager.h"
#include "ZEQDeckViewController.h"
#include "UITextView.h"
#include "ZEQNavigationController.h"
#include "ZEQQueue.h"
#include "ZEQShellScreens.h"
#include "ZEQDeckCollectionViewItem.h"
#include "ZEQDeckFolder.h"

#include <QWidget>

#include <algorithm>
#include <optional>
#include <thread>

namespace {

constexpr std::size_t kDescriptionLength = 100'000; // the one measured; another may be given to compare

// How many characters of the description the deck screen on top lays out in its text view: the
// deck keeps the whole text and hands its screens no more than they show. None when the screen
// shows something else.
std::optional<std::size_t> ZEQDeckDescriptionBenchShownLength(ZEQNavigationController& navigation, const std::string& description)
{
    auto deckScreen = std::dynamic_pointer_cast<ZEQDeckViewController>(navigation.viewControllers().back());
    if (!deckScreen || !deckScreen->descriptionViewController())
        return std::nullopt;
    const std::string& shown = deckScreen->descriptionViewController()->deckDescription().text();
    const std::size_t length = std::min(shown.size(), description.size());
    if (length == 0 || shown.compare(0, length, description, 0, length) != 0)
        return std::nullopt;
    return length;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string container = ZEQBench::useOwnContainer("description");
    ZEQBench::Screen screen(argc, argv);
    const int trips = argc > 1 ? std::max(1, std::atoi(argv[1])) : ZEQBench::repetitions(2);
    ZEQScopedVirtualClock clock;
    auto shown = ZEQBench::showShelf();
    if (!shown)
        return 2;
    auto& shelf = shown->shelf;
    auto& navigation = shown->navigation;
    auto& window = shown->window;
    // The description, as long as the deck files may bring and five times more.
    auto deck = shelf->ownedDeckItems().front()->deck();
    std::string description;
    const std::size_t length = argc > 2 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[2]))) : kDescriptionLength;
    while (description.size() < length)
        description += "A party of friends guesses the word on the card held to the forehead, " + std::to_string(description.size()) + ". ";
    description.resize(length);
    ZEQDictionary strings = deck->deckLocalizations() ? *deck->deckLocalizations() : ZEQDictionary{};
    strings[ZEQDeckFolder::kDeckDescriptionKey] = ZEQValue(description);
    deck->setDeckLocalizations(std::make_shared<const ZEQDictionary>(std::move(strings)));
    ZEQBench::drawShelfFirstFrames();
    ZEQBench::DeckTrips deckTrips(*shown, ZEQBench::kFrameMs);
    std::size_t shownLength = 0;
    for (int trip = 0; trip < trips; ++trip) {
        const bool opened = deckTrips.open(0, trip);
        const auto shown = opened ? ZEQDeckDescriptionBenchShownLength(*navigation, description) : std::nullopt;
        if (!shown) {
            std::printf("no deck screen was opened\n");
            return 2;
        }
        shownLength = *shown;
        deckTrips.close(trip);
    }
    std::printf("the deck holds %zu characters of description; its screen lays out the first %zu\n", length, shownLength);
    deckTrips.printOutsideTheFrames();
    const bool framesOk = ZEQBench::reportFrames("deck with a description of " + std::to_string(length) + " characters opened and closed",
                                                 deckTrips.times(), ZEQBench::kFrameMs, ZEQBench::kFrameMs);
    const bool ok = framesOk;
    window->setHidden(true);
    std::error_code error;
    std::filesystem::remove_all(container, error);
    return ZEQBench::verdict(ok);
}
