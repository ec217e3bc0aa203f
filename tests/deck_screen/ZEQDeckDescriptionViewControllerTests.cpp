/*
 * Writes a custom deck with a description to disk, loads it and checks what the description panel
 * shows after updateVisualContent: the text with or without the order note, the deck's colour and
 * the panel's font.
 */
#include "ZEQDeckCardsTestSupport.h"
#include "UITextView.h"
#include "ZEQDeck.h"
#include "ZEQDeckDescriptionViewController.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

TEST(ZEQDeckDescriptionViewController, ShowsTheDescriptionInTheDecksColourWithTheOrderNote)
{
    struct Case {
        const char* name;
        bool playInOrder;
        const char* expected;
    };
    const Case cases[] = {
        {"in order", true, "Furry friends PLAYS IN ORDER!"},
        {"shuffled", false, "Furry friends"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::TemporaryContainer container;
        ZEQCardsTest::DeckBuilder builder(ZEQDeckTypeCustom, ZEQCardsTest::customDeckName());
        // Written before makeLoadedDeck, because the description has to be on disk when the deck
        // is loaded.
        ZEQDeckTest::writeText(builder.path() + "/Contents/en.lproj/Deck.strings", "\"DeckDescription\" = \"Furry friends\";\n");
        auto deck = builder.makeLoadedDeck();
        deck->setPlayInOrder(c.playInOrder);
        const ZEQColor colour{0.8, 0.1, 0.2, 1};
        deck->setTextColor(colour);
        auto panel = ZEQDeckDescriptionViewController::make();
        panel->setDeck(deck);
        // Read before updateVisualContent, so that a font changed by the update would show up in
        // the comparison below.
        const ui::Font storyboardFont = panel->deckDescription().font();
        panel->updateVisualContent();
        EXPECT_EQ(panel->deckDescription().text(), c.expected);
        EXPECT_EQ(panel->deckDescription().textColor(), colour);
        EXPECT_EQ(panel->deckDescription().font().name(), storyboardFont.name()) << "a deck without its own font keeps the panel's";
        EXPECT_FALSE(panel->deckDescription().isSelectable());
    }
}
