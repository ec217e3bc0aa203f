/*
 * Pairs one fixed deck identifier with a deck and a deck info that can be replaced, and passes
 * each replacement to the observers of that property. The setters store the new value first and
 * then call `tell`, so an observer that reads the item already sees the new state.
 */
#include "ZEQDeckCollectionViewItem.h"

#include <cstdio>
#include <utility>

std::shared_ptr<ZEQDeckCollectionViewItem> ZEQDeckCollectionViewItem::initWithDeck(std::shared_ptr<ZEQDeck> deck)
{
    // The identifier is read before `deck` is moved from on the next line; a null deck gives an
    // item with an empty identifier.
    std::shared_ptr<ZEQDeckCollectionViewItem> item(new ZEQDeckCollectionViewItem(deck ? deck->deckIdentifier() : std::string()));
    item->m_deck = std::move(deck);
    return item;
}

std::shared_ptr<ZEQDeckCollectionViewItem> ZEQDeckCollectionViewItem::initWithDeckInfo(std::shared_ptr<ZEQDeckInfo> deckInfo)
{
    std::shared_ptr<ZEQDeckCollectionViewItem> item(new ZEQDeckCollectionViewItem(deckInfo ? deckInfo->deckIdentifier() : std::string()));
    item->m_deckInfo = std::move(deckInfo);
    return item;
}

namespace {

// Tells every observer of a property about its change. A copy is walked: an observer may remove
// itself (or others) while it is told, and a removed one is told no more.
template <typename Value, typename Observer>
void tell(const std::map<int, Observer>& observers, const std::shared_ptr<Value>& oldValue, const std::shared_ptr<Value>& newValue)
{
    auto snapshot = observers;
    for (const auto& [number, observer] : snapshot) {
        // The check looks at the live map, not at the copy, so an observer removed by an earlier
        // one is skipped.
        if (observers.count(number))
            observer(oldValue, newValue);
    }
}

} // namespace

void ZEQDeckCollectionViewItem::setDeck(std::shared_ptr<ZEQDeck> deck)
{
    // There is no comparison with the old value: assigning the same deck again still notifies.
    auto old = std::exchange(m_deck, std::move(deck));
    tell(m_deckObservers, old, m_deck);
}

void ZEQDeckCollectionViewItem::setDeckInfo(std::shared_ptr<ZEQDeckInfo> deckInfo)
{
    auto old = std::exchange(m_deckInfo, std::move(deckInfo));
    tell(m_deckInfoObservers, old, m_deckInfo);
}

std::string ZEQDeckCollectionViewItem::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<ZEQDeckCollectionViewItem: " + std::string(address) + "> -> " + m_deckIdentifier + " hasDeck: " + (m_deck ? "1" : "0")
           + " hasInfo: " + (m_deckInfo ? "1" : "0");
}

int ZEQDeckCollectionViewItem::addDeckObserver(DeckObserver observer, bool initial)
{
    int number = m_nextObserver++;
    m_deckObservers[number] = observer;
    if (initial)
        observer(nullptr, m_deck);
    return number;
}

int ZEQDeckCollectionViewItem::addDeckInfoObserver(DeckInfoObserver observer, bool initial)
{
    // Both maps draw from the same counter, so a number is in one map at most and `removeObserver`
    // can erase from both.
    int number = m_nextObserver++;
    m_deckInfoObservers[number] = observer;
    if (initial)
        observer(nullptr, m_deckInfo);
    return number;
}

void ZEQDeckCollectionViewItem::removeObserver(int observer)
{
    m_deckObservers.erase(observer);
    m_deckInfoObservers.erase(observer);
}
