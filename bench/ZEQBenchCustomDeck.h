#pragma once

// What the deck screen's photo benchmarks share: a custom deck as the shelf hands it over, a
// camera photo to put into it, and the deck screen opened on its cards.

#include "UIScreen.h"
#include "UIWindow.h"
#include "ZEQAppEnvironment.h"
#include "ZEQBenchSupport.h"
#include "ZEQDeck.h"
#include "ZEQDeckCustomCoverTemplateViewController.h"
#include "ZEQDeckViewController.h"
#include "ZEQFonts.h"
#include "ZEQImageQt.h"
#include "ZEQNavigationController.h"
#include "ZEQQueue.h"

#include <QApplication>
#include <QPainter>
#include <QRadialGradient>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace ZEQBench {

// The game's environment with its container and album in the bench's work folder, and its fonts.
inline std::shared_ptr<ZEQAppEnvironment> useAlbumEnvironment(int argc, char** argv, const std::string& work)
{
    auto options = ZEQAppEnvironment::optionsFromProcess(argc, argv);
    options.containerPath = work + "/home";
    options.albumPath = work + "/album";
    auto environment = std::make_shared<ZEQAppEnvironment>(options);
    environment->ensureContainerFolders();
    ZEQAppEnvironment::setShared(environment);
    ZEQFonts::registerApplicationFonts();
    return environment;
}

// A camera photo of width x height: light, shapes and sensor noise, which the encoder cannot
// squeeze away, as a JPEG of quality 0.9.
inline ZEQData makeCameraPhoto(std::mt19937& random, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient light(width / 3.0, height / 3.0, width * 0.9);
    light.setColorAt(0, QColor(250, 226, 190));
    light.setColorAt(0.5, QColor(120, 150, 90));
    light.setColorAt(1, QColor(30, 40, 60));
    painter.fillRect(image.rect(), light);
    painter.setPen(Qt::NoPen);
    // Shapes the size of things in the picture, whatever its resolution.
    const double scale = width / 4000.0;
    for (int shape = 0; shape < 40; ++shape) {
        const auto next = [&](int below) { return static_cast<int>(random() % static_cast<std::uint32_t>(below)); };
        painter.setBrush(QColor::fromHsv(next(360), 140, 200, 150));
        painter.drawEllipse(QPointF(next(width), next(height)), scale * (80 + next(500)), scale * (80 + next(400)));
    }
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t noise = random();
            const auto jitter = [&](std::uint32_t pixel, int shift) {
                const int value = static_cast<int>((pixel >> shift) & 0xFF) + static_cast<int>((noise >> shift) & 0x1F) - 16;
                return static_cast<std::uint32_t>(std::clamp(value, 0, 255)) << shift;
            };
            line[x] = 0xFF000000u | jitter(line[x], 16) | jitter(line[x], 8) | jitter(line[x], 0);
        }
    }
    auto jpeg = ZEQImageQt::fromQImage(image).jpegData(0.9);
    if (!jpeg) {
        std::fprintf(stderr, "could not encode the photo: %s\n", jpeg.error().localizedDescription.c_str());
        std::exit(2);
    }
    return jpeg.value();
}

// A custom deck with its cover and one card with its photo, as the deck screen gets it from the shelf.
inline std::shared_ptr<ZEQDeck> makeCustomDeck(const std::string& folder)
{
    ZEQBench::writePlist(folder + "/Info.plist", ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"}}));
    ZEQBench::writePlist(folder + "/Contents/Deck.plist", ZEQValue(ZEQDictionary{{"ZEQDeckType", static_cast<int>(ZEQDeckTypeCustom)}}));
    ZEQBench::writePlist(folder + "/UserContents/Cards.strings", ZEQValue(ZEQDictionary{{"c00", "a tree"}}));
    ZEQBench::writePlist(folder + "/UserContents/Deck.strings", ZEQValue(ZEQDictionary{{"DeckTitle", "My deck"}}));
    auto png = ZEQImage::make(170, 170, 1.0, 0xFF00A000).pngData();
    if (png) {
        ZEQBench::writeText(folder + "/Contents/Cover.png", std::string(png.value().begin(), png.value().end()));
        ZEQBench::writeText(folder + "/UserContents/Cards/c00.png", std::string(png.value().begin(), png.value().end()));
    }
    auto deck = ZEQDeckTestAccess::makeDeck(folder);
    bool loaded = false;
    std::optional<ZEQError> failure;
    deck->loadWithCompletionHandler([&](std::optional<ZEQError> error) {
        failure = std::move(error);
        loaded = true;
    });
    ZEQQueue::runMainUntil([&] { return loaded; }, 20);
    bool cardsLoaded = false;
    deck->loadCardsWithCompletionHandler([&](std::optional<ZEQCardSet>, std::optional<ZEQError> error) {
        if (error)
            failure = std::move(error);
        cardsLoaded = true;
    });
    ZEQQueue::runMainUntil([&] { return cardsLoaded; }, 20);
    if (!loaded || !cardsLoaded || failure) {
        std::fprintf(stderr, "the custom deck did not load: %s\n", failure ? failure->description().c_str() : "no answer");
        std::exit(2);
    }
    deck->setDeckState(ZEQDeckStatePlayable);
    deck->setCustomCoverImageCreationBlock(ZEQDeckCustomCoverTemplateViewController::coverRenderer());
    return deck;
}

// The deck screen in a window, its 320-point canvas filling the screen's width, pushed as the
// shelf pushes it and switched to the cards, as the player sees it before the camera opens. The
// window's widgets paint nothing: the benches time the game's work, not the offscreen painting.
struct DeckScreenOnCards {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ZEQNavigationController> navigation;
    std::shared_ptr<ZEQDeckViewController> screen;
};

inline DeckScreenOnCards openDeckScreenOnCards(const std::shared_ptr<ZEQDeck>& deck)
{
    DeckScreenOnCards opened;
    opened.window = std::make_shared<ui::Window>();
    const double canvasScale = ui::Screen::main().bounds().width() / 320;
    opened.window->setTransform(ui::AffineTransform::makeScale(canvasScale, canvasScale));
    opened.screen = ZEQDeckViewController::make();
    opened.screen->setDeck(deck);
    opened.navigation = ZEQNavigationController::make(std::make_shared<ui::ViewController>());
    opened.window->setRootViewController(opened.navigation);
    opened.window->makeKeyAndVisible();
    for (QWidget* widget : QApplication::topLevelWidgets())
        widget->setUpdatesEnabled(false);
    opened.navigation->pushViewController(opened.screen, false);
    ZEQQueue::runMainUntil([] { return false; }, 0.5);
    opened.screen->switchToCardCollectionAction();
    ZEQQueue::runMainUntil([] { return false; }, 0.5);
    return opened;
}

} // namespace ZEQBench
