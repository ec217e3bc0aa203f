#pragma once

#include "ZEQDeck.h"
#include "ZEQDeckInfo.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

// The model of one deck cell of the shelf: a deck identifier with the deck, once the deck manager
// has it, or the deck folder's description while the deck is still loading at start-up. The shelf
// keeps one item per identifier across its updates and changes `deck` and `deckInfo` in place;
// the cell that shows the item observes both and redraws itself. Items compare by identity.
// Main thread only.
class ZEQDeckCollectionViewItem {
public:
    static std::shared_ptr<ZEQDeckCollectionViewItem> initWithDeck(std::shared_ptr<ZEQDeck> deck);
    static std::shared_ptr<ZEQDeckCollectionViewItem> initWithDeckInfo(std::shared_ptr<ZEQDeckInfo> deckInfo);

    const std::string& deckIdentifier() const { return m_deckIdentifier; }
    const std::shared_ptr<ZEQDeck>& deck() const { return m_deck; }
    void setDeck(std::shared_ptr<ZEQDeck> deck);
    const std::shared_ptr<ZEQDeckInfo>& deckInfo() const { return m_deckInfo; }
    void setDeckInfo(std::shared_ptr<ZEQDeckInfo> deckInfo);

    // "<item address> -> <identifier> hasDeck: <1|0> hasInfo: <1|0>".
    std::string description() const;

    // Observation of `deck` and `deckInfo`: every assignment reports the old and the new value,
    // at once on the assigning thread; with `initial`, the current value is reported at once as a
    // change from none. Answers a number for removal.
    using DeckObserver = std::function<void(const std::shared_ptr<ZEQDeck>& oldDeck, const std::shared_ptr<ZEQDeck>& newDeck)>;
    using DeckInfoObserver = std::function<void(const std::shared_ptr<ZEQDeckInfo>& oldInfo, const std::shared_ptr<ZEQDeckInfo>& newInfo)>;
    int addDeckObserver(DeckObserver observer, bool initial);
    int addDeckInfoObserver(DeckInfoObserver observer, bool initial);
    void removeObserver(int observer);

private:
    explicit ZEQDeckCollectionViewItem(std::string deckIdentifier)
        : m_deckIdentifier(std::move(deckIdentifier))
    {
    }

    const std::string m_deckIdentifier;
    std::shared_ptr<ZEQDeck> m_deck;
    std::shared_ptr<ZEQDeckInfo> m_deckInfo;
    int m_nextObserver = 1;
    std::map<int, DeckObserver> m_deckObservers;
    std::map<int, DeckInfoObserver> m_deckInfoObservers;
};

using ZEQDeckCollectionViewItemArray = std::vector<std::shared_ptr<ZEQDeckCollectionViewItem>>;
