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
// flags. A reader, installed with the deck screen, finds them for a screen (none when the screen
// is no deck screen).
struct ZEQDeckTransitionScreen {
    std::shared_ptr<ZEQDeck> deck;
    ui::View* descriptionBackgroundContainer = nullptr;
    ui::View* descriptionBackgroundView = nullptr;
    ui::ImageView* blurredBackgroundView = nullptr;
    bool purchasedDeck = false;
    bool dissmissImmediately = false;

    using Reader = std::function<std::optional<ZEQDeckTransitionScreen>(ui::ViewController& screen)>;
    static void setReader(Reader reader);
    static std::optional<ZEQDeckTransitionScreen> read(ui::ViewController& screen);
};
