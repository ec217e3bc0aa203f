// A deck's cards: building the card set from the deck folder, its order, and the shuffled stack
// that play takes its cards from.

#include "ZEQDeck.h"

#include "NSError+ZEQAdditions.h"
#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "NSURL+ZEQAdditions.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDeckFolder.h"
#include "ZEQLog.h"
#include "ZEQOnAirHelper.h"
#include "ZEQPropertyList.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>

namespace fs = std::filesystem;

namespace {

// Name of the subfolder that hasAnyImage() does not count as an image when it is the only entry of
// the cards folder.
constexpr const char* kCardThumbnailsFolder = "Thumbnails";

bool isTamloEdition()
{
    return ZEQAppEnvironment::shared().isTamloEdition();
}

// Compares character by character, so "10" sorts before "2". Cards with the same identifier count
// as equal, which is why sortCardArray() uses a stable sort: they keep the order they came in.
bool byIdentifier(const std::shared_ptr<ZEQCard>& left, const std::shared_ptr<ZEQCard>& right)
{
    return left->cardIdentifier() < right->cardIdentifier();
}

// The names of the folder's direct entries in the order the listing gives; none for a folder
// that cannot be listed.
std::vector<fs::directory_entry> listFolder(const std::string& folder)
{
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    // The error_code overloads end the loop on a failure instead of throwing. Entries read before
    // a failing step are still returned, and subfolders are among them, so callers filter for
    // themselves.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    return entries;
}

// One generator serves all decks. Drawing a number changes its state, so the mutex keeps decks
// that shuffle on different threads from corrupting it.
std::uint32_t systemRandomNumber()
{
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<std::uint32_t>(generator());
}

// The answer is queued even when the caller is already on the main queue, so a completion does not
// run before the call that started it has moved on. An empty completion is skipped.
void callOnMainQueue(ZEQDeck::ZEQCardsCompletion completion, std::optional<ZEQCardSet> cards, std::optional<ZEQError> error)
{
    if (!completion)
        return;
    ZEQQueue::main().async(
        [completion = std::move(completion), cards = std::move(cards), error = std::move(error)] { completion(cards, error); });
}

// A card's term from the contents' table, as the card holds it: the card of a deck the user cannot
// edit is only shown, so its term is cut to what a screen shows. A custom deck's card may be
// edited and its term saved, so it keeps the whole text.
std::optional<std::string> displayedContentsTerm(std::optional<std::string> term, ZEQDeckType type)
{
    // No term stays no term, so the callers' own fallbacks still apply.
    if (term && type != ZEQDeckTypeCustom)
        term = ZEQDeckStringTable::boundedText(std::move(*term), ZEQDeckStringTable::kMaximumTitleLength);
    return term;
}

} // namespace

// Runs the change on the calling thread and returns when it is done, which is why callers may
// capture locals by reference. Reading the tables, building the cards and storing the set belong
// inside one change, or another thread could replace the set in between. The mutex is recursive,
// so a change may start another one on the same thread.
void ZEQDeck::performCardSetChange(const std::function<void()>& change)
{
    std::lock_guard<std::recursive_mutex> lock(m_cardSetChangeMutex);
    change();
}

// Cards get a weak reference because the deck holds its cards: a strong one would form a cycle and
// neither would be freed. shared_from_this() needs a deck that is already owned by a shared_ptr,
// so cards cannot be built in the deck's constructor.
std::weak_ptr<ZEQCardDelegateProtocol> ZEQDeck::cardDelegate()
{
    std::shared_ptr<ZEQCardDelegateProtocol> delegate = shared_from_this();
    return delegate;
}

// Makes sure the term tables are loaded, on the caller's thread, and then has the card set built
// on the global queue. The tables come first because both builders read them. A deck of unknown
// type goes into the error state and answers no cards with that error.
void ZEQDeck::loadCardsWithCompletionHandler(ZEQCardsCompletion completion)
{
    if (deckType() == ZEQDeckTypeUnknown) {
        auto error = NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeUnknownDeckTypeIdentifier, deckIdentifier());
        setError(error);
        setDeckState(ZEQDeckStateError);
        callOnMainQueue(std::move(completion), std::nullopt, std::move(error));
        return;
    }
    const std::string tag = ZEQ_FUNCTION_NAME + ":" + std::to_string(__LINE__);
    performCardSetChange([&] {
        // Both tables must be there; if either is missing, loadLocalizations() runs. The check is
        // made inside the change, so two loads at once do not both find the tables missing.
        if (!cardsLocalizations() || !customCardsLocalizations()) {
            ZEQLog(tag + " - loading cards localization for deck " + deckIdentifier());
            loadLocalizations();
        }
    });
    // Here the files in the folder decide which cards exist; in the other case the term tables do.
    // reloadCardSet() makes the same choice, and the two must stay in step, or a reload would give
    // a different set than the first load.
    if (deckType() == ZEQDeckTypeCustom && isTamloEdition())
        loadImageBasedCardsFromURL(cardsDirectoryURL(), std::move(completion));
    else
        loadTermBasedCardsFromURL(cardsDirectoryURL(), std::move(completion));
}

void ZEQDeck::loadImageBasedCardsFromURL(const std::optional<std::string>& cardsFolder, ZEQCardsCompletion completion)
{
    // The captured pointer keeps the deck alive until the queued work has run and its answer is
    // queued.
    auto deck = shared_from_this();
    ZEQQueue::global().async([deck, cardsFolder, completion = std::move(completion)]() mutable {
        std::optional<ZEQError> error;
        deck->performCardSetChange([&] {
            ZEQCardSet cards = deck->makeImageBasedCards(cardsFolder, &error);
            // An empty result is stored as no set at all, not as a set of zero cards.
            deck->setCardSet(cards.empty() ? std::nullopt : std::optional<ZEQCardSet>(std::move(cards)));
        });
        callOnMainQueue(std::move(completion), deck->cards(), std::move(error));
    });
}

// Differs from the image-based load in that its completion gets no error: a missing image file
// still gives a card.
void ZEQDeck::loadTermBasedCardsFromURL(const std::optional<std::string>& cardsFolder, ZEQCardsCompletion completion)
{
    auto deck = shared_from_this();
    ZEQQueue::global().async([deck, cardsFolder, completion = std::move(completion)]() mutable {
        deck->performCardSetChange([&] {
            ZEQCardSet cards = deck->makeTermBasedCards(cardsFolder);
            deck->setCardSet(cards.empty() ? std::nullopt : std::optional<ZEQCardSet>(std::move(cards)));
        });
        callOnMainQueue(std::move(completion), deck->cards(), std::nullopt);
    });
}

// Rebuilds the set on the caller's thread and returns when it is stored. Only the image-based path
// can report an error, and the set is replaced even then.
std::optional<ZEQError> ZEQDeck::reloadCardSet()
{
    std::optional<ZEQError> error;
    performCardSetChange([&] {
        ZEQCardSet cards = deckType() == ZEQDeckTypeCustom && isTamloEdition() ? makeImageBasedCards(cardsDirectoryURL(), &error)
                                                                               : makeTermBasedCards(cardsDirectoryURL());
        setCardSet(cards.empty() ? std::nullopt : std::optional<ZEQCardSet>(std::move(cards)));
    });
    return error;
}

// Makes one card per file directly in the folder. The term is the user's own on a custom deck,
// else the one from the contents' table, else a fallback. No folder gives no cards and no error.
ZEQCardSet ZEQDeck::makeImageBasedCards(const std::optional<std::string>& cardsFolder, std::optional<ZEQError>* error)
{
    ZEQCardSet cards;
    if (!cardsFolder)
        return cards;
    const ZEQDeckType type = deckType();
    const ZEQStringTable contentsTerms = cardsLocalizations();
    const ZEQStringTable customTerms = customCardsLocalizations();
    NSFileCoordinator::coordinateReadingItemAtURL(*cardsFolder, 0, error, [&](const std::string& folder) {
        for (const auto& entry : listFolder(folder)) {
            std::error_code ignored;
            // Leaves out subfolders such as the thumbnails. An entry whose kind cannot be read
            // counts as a file, since is_directory() answers false on an error.
            if (entry.is_directory(ignored))
                continue;
            std::string name = entry.path().filename().string();
            // The name without its extension is the key into both tables, so "cat.jpg" and
            // "cat.png" give two cards that share the identifier "cat" and its term.
            std::string identifier = ZEQDeckFolder::deletingPathExtension(name);
            std::optional<std::string> term;
            if (type == ZEQDeckTypeCustom)
                term = ZEQDeckStringTable::stringForKey(customTerms, identifier);
            if (!term)
                term = displayedContentsTerm(ZEQDeckStringTable::stringForKey(contentsTerms, identifier), type);
            // A custom deck's card starts with an empty term that the user can fill in; on other
            // decks the file name stands in for the missing term.
            if (!term)
                term = type == ZEQDeckTypeCustom ? std::string() : identifier;
            // The folder path handed over by the coordination is used for listing only. The card
            // keeps a path under the deck's own cards folder, which stays in use after the
            // coordinated read has ended.
            cards.push_back(ZEQCard::cardWithImageURL(ZEQDeckFolder::appendingPathComponent(*cardsFolder, name), *term, identifier, type,
                                                      cardDelegate()));
        }
        cards = sortCardArray(std::move(cards));
    });
    return cards;
}

// Makes the cards from a word list when there is one, else from the merged term tables, where each
// usable identifier gives a card whether or not its image file exists.
ZEQCardSet ZEQDeck::makeTermBasedCards(const std::optional<std::string>& cardsFolder)
{
    const ZEQDeckType type = deckType();
    ZEQCardSet cards;

    if (ZEQOnAirHelper::isOnAirVersion()) {
        auto words = brovixOnAirEnglishWords();
        // A missing or empty list falls through to the tables.
        if (words && !words->empty()) {
            // The words come from the content host and are shown like the terms of a deck the user
            // cannot edit, cut to what a screen shows. The identifier keeps the whole word, so that
            // two words alike in their first thousand characters stay two cards.
            for (const auto& word : *words) {
                std::string term = ZEQDeckStringTable::boundedText(word, ZEQDeckStringTable::kMaximumTitleLength);
                cards.push_back(ZEQCard::cardWithImageURL(std::nullopt, std::move(term), word, type, cardDelegate()));
            }
            // Returned unsorted: the cards keep the order of the list.
            return cards;
        }
    }

    // The user's terms replace the contents' terms of the same cards.
    ZEQDictionary terms;
    if (auto contents = cardsLocalizations()) {
        // Works on a copy, so cutting and replacing terms below leaves the deck's shared table as
        // it was.
        terms = *contents;
        for (auto& [identifier, term] : terms) {
            if (term.isString())
                term = ZEQValue(*displayedContentsTerm(term.asString(), type));
        }
    }
    if (auto custom = customCardsLocalizations()) {
        // Identifiers found only in the user's table are added and become cards too. These terms
        // are not cut.
        for (const auto& [identifier, term] : *custom)
            terms[identifier] = term;
    }

    for (const auto& [identifier, value] : terms) {
        // Downloaded tables name the image files: an identifier that is no plain file name could
        // point outside the cards folder.
        if (!ZEQDeckFolder::isPlainPathComponent(identifier)) {
            ZEQLog(ZEQ_FUNCTION_NAME + " - Skipping card '" + identifier + "' of deck " + deckIdentifier()
                   + ": its identifier cannot name a file in the cards folder.");
            continue;
        }
        // A value that is not text still gives a card, with an empty term.
        std::string term = value.isString() ? value.asString() : std::string();
        std::optional<std::string> image;
        if (cardsFolder) {
            std::string jpg = ZEQDeckFolder::appendingPathComponent(*cardsFolder, identifier + "." + ZEQCard::cardFileExtensionJPG());
            std::string png = ZEQDeckFolder::appendingPathComponent(*cardsFolder, identifier + "." + ZEQCard::cardFileExtensionPNG());
            // The jpg path is the default even when no file exists, because a card needs a path
            // before a new photo can be stored for it. For "cat": both files or neither give
            // cat.jpg, and only cat.png on disk gives cat.png.
            image = jpg;
            if (!NSURL::quicklyCheckResourceIsReachableAndReturnError(jpg, nullptr)
                && NSURL::quicklyCheckResourceIsReachableAndReturnError(png, nullptr))
                image = png;
        }
        cards.push_back(ZEQCard::cardWithImageURL(image, std::move(term), identifier, type, cardDelegate()));
    }
    return sortCardArray(std::move(cards));
}

// Tells no order from an empty one: a file that is missing, unreadable or not an array gives none,
// while an empty array gives an empty list. sortCardArray() falls back to identifier order only
// for none.
std::optional<std::vector<std::string>> ZEQDeck::readCustomCardOrder()
{
    std::optional<std::vector<std::string>> order;
    std::optional<ZEQError> error;
    NSFileCoordinator::coordinateReadingItemAtURL(presentedItemURL(), 0, shared_from_this(), &error, [&](const std::string& folder) {
        std::string path = ZEQDeckFolder::appendingPathComponent(
            ZEQDeckFolder::appendingPathComponent(folder, ZEQDeckFolder::kUserContents), ZEQDeckFolder::kCustomCardsOrder);
        auto value = ZEQPropertyList::readFile(path);
        if (!value.ok() || !value.value().isArray())
            return;
        order.emplace();
        for (const auto& item : value.value().asArray()) {
            // Items that are not text are skipped; the others keep their places relative to each
            // other.
            if (item.isString())
                order->push_back(item.asString());
        }
    });
    if (error)
        ZEQ_LOG_ERROR_NO_LINE("Error reading custom card order: " + error->description());
    return order;
}

// Puts the cards named in the custom order first, then the rest by identifier. With cards a, b, c
// and the order c, a the result is c, a, b; where unnamed cards are dropped it is c, a.
ZEQCardSet ZEQDeck::sortCardArray(ZEQCardSet cards)
{
    if (cards.size() < 2)
        return cards;
    auto order = readCustomCardOrder();
    if (!order) {
        std::stable_sort(cards.begin(), cards.end(), byIdentifier);
        return cards;
    }

    // Kept by identifier in identifier order; two image files of one name make two cards.
    std::multimap<std::string, std::shared_ptr<ZEQCard>> unnamed;
    for (auto& card : cards)
        unnamed.emplace(card->cardIdentifier(), card);
    ZEQCardSet sorted;
    for (const auto& identifier : *order) {
        auto [first, last] = unnamed.equal_range(identifier);
        for (auto it = first; it != last; ++it)
            sorted.push_back(it->second);
        // Taking the cards out once placed means an identifier listed twice adds them only once.
        // An identifier without a card matches an empty range and adds nothing.
        unnamed.erase(first, last);
    }
    // A Da Rud word list chooses the cards of a deck that is not the user's own.
    bool keepUnnamed = !(ZEQOnAirHelper::isOnAirVersion() && deckType() != ZEQDeckTypeCustom);
    if (keepUnnamed) {
        for (auto& [identifier, card] : unnamed)
            sorted.push_back(card);
    }
    return sorted;
}

// Looks at the folder itself, so it needs no loaded card set. File types are not checked: any
// entry counts except a lone thumbnails folder.
bool ZEQDeck::hasAnyImage() const
{
    auto folder = cardsDirectoryURL();
    if (!folder)
        return false;
    auto entries = listFolder(*folder);
    if (entries.empty())
        return false;
    if (entries.size() == 1)
        return entries.front().path().filename() != kCardThumbnailsFolder;
    return true;
}

// Checks the disk for each card on each call, so the result follows files that come and go.
// Without a card set it is empty.
ZEQCardSet ZEQDeck::cardsWithoutImage() const
{
    ZEQCardSet result;
    if (auto cards = cardSet()) {
        std::copy_if(cards->begin(), cards->end(), std::back_inserter(result),
                     [](const std::shared_ptr<ZEQCard>& card) { return !card->hasImage(); });
    }
    return result;
}

// Prepares the stack for play: restores it from the saved identifiers if it can, and shuffles anew
// when no stack results. A stack that already exists stays untouched if there are no saved
// identifiers and play is neither in order nor on air.
void ZEQDeck::loadShuffledCardsStack()
{
    if (playInOrder() || ZEQOnAirHelper::isOnAirVersion()) {
        setShuffledCardSet(std::nullopt);
        setCardLastIndex(0);
        setCardIDsShuffled(std::nullopt);
    } else if (auto identifiers = cardIDsShuffled()) {
        ZEQCardSet cards = cardSet().value_or(ZEQCardSet());
        ZEQCardSet restored;
        for (const auto& identifier : *identifiers) {
            for (const auto& card : cards) {
                if (card->cardIdentifier() == identifier)
                    restored.push_back(card);
            }
        }
        // The saved stack is used only when it deals each card of the set exactly once: a stack
        // that names one card twice and leaves another out has the right length but would never
        // deal the card it left out.
        std::set<const ZEQCard*> dealt;
        for (const auto& card : restored)
            dealt.insert(card.get());
        // Also catches a set that changed since the stack was saved: with cards a, b, c and saved
        // identifiers a, b, x only two cards are restored, 2 differs from 3, and a new stack is
        // made.
        if (restored.size() == cards.size() && dealt.size() == cards.size()) {
            // The last index is not reset here, so play goes on from its position in the restored
            // stack.
            setShuffledCardSet(std::move(restored));
        } else {
            ZEQLog("Shuffled card stack could not be restored. Creating a new one.");
            setShuffledCardSet(std::nullopt);
            setCardLastIndex(0);
        }
        // Cleared whether or not the restore worked, so that a later call does not bring the same
        // old stack back.
        setCardIDsShuffled(std::nullopt);
    }
    if (!shuffledCardSet())
        shuffleCards();
}

// Builds a new stack from the card set, limited to cards with an image in the Tamlo edition,
// stores it and returns a copy. The card set itself keeps its order.
ZEQCardSet ZEQDeck::shuffleCards()
{
    ZEQCardSet stack = isTamloEdition() ? cardsWithImage() : cardSet().value_or(ZEQCardSet());
    if (ZEQOnAirHelper::isOnAirVersion()) {
        // A word list is dealt in the order of the set, and the last index is left as it is.
        setShuffledCardSet(stack);
        return stack;
    }
    if (!playInOrder()) {
        const std::size_t count = stack.size();
        for (std::size_t i = 0; i < count; ++i) {
            // Picks the card for place i from those not yet placed, i to count - 1. With 5 cards,
            // i = 2 and the random number 7, 7 % 3 is 1 and j is 3. The divisor is at least 1
            // because i stays below count.
            std::size_t j = i + nextRandomNumber() % (count - i);
            std::swap(stack[i], stack[j]);
        }
    }
    setShuffledCardSet(stack);
    setCardLastIndex(0);
    return stack;
}

// A source that repeats its numbers makes the shuffles repeatable; an empty one brings back the
// system generator.
void ZEQDeck::setRandomSource(ZEQRandomSource source)
{
    m_randomSource.set(std::move(source));
}

std::uint32_t ZEQDeck::nextRandomNumber()
{
    // The source is fetched anew for each number, so replacing it takes effect from the next draw,
    // even within a shuffle.
    auto source = m_randomSource.get();
    return source ? source() : systemRandomNumber();
}
