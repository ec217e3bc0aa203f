#pragma once

#include <functional>
#include <memory>
#include <optional>

class ZEQDeck;

namespace ui {
class ImageView;
class View;
class ViewController;
}

// What the deck transitions read from and do to the deck screen: its deck, the back panel the
// cover turns into (inside its container), the image view of the blurred shelf, and its two
// flags. Main thread only.
struct ZEQDeckTransitionScreen {
    std::shared_ptr<ZEQDeck> deck;
    ui::View* descriptionBackgroundContainer = nullptr;
    ui::View* descriptionBackgroundView = nullptr;
    ui::ImageView* blurredBackgroundView = nullptr;
    bool purchasedDeck = false;
    bool dissmissImmediately = false;

    // The parts of the deck screen, its view loaded first; none when the screen is no deck screen.
    static std::optional<ZEQDeckTransitionScreen> read(ui::ViewController& screen);

    // How a deck transition reads the screen it moves: `read`, or in the transitions' own tests
    // a reading of a small stand-in screen.
    using Reader = std::function<std::optional<ZEQDeckTransitionScreen>(ui::ViewController& screen)>;
};
