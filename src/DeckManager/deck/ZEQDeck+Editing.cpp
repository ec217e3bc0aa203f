// Editing a custom deck: its texts, its rendered cover and back, its cards and their order.
//
// Every change of the card set or of the custom string tables is made from their current values
// under the deck's change lock (performCardSetChange), so that edits started close together, on
// any threads, never undo one another. Saves run after the lock is released; each writes what the
// deck holds when it runs, so the last one leaves every change on disk.

#include "ZEQDeck.h"

#include "NSError+ZEQAdditions.h"
#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDeckFolder.h"
#include "ZEQImageNamed.h"
#include "ZEQLog.h"
#include "ZEQPropertyList.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

// Takes the place of a null photo when a cover and back are rendered.
constexpr const char* kCustomBackgroundImage = "DeckCustomBackground";

// A new random (version 4) UUID string in upper case, the form card identifiers take.
std::string makeUUIDString()
{
    // The generator is shared by all callers and std::mt19937_64 may not be advanced by two
    // threads at once, so both halves are drawn under the mutex. The rest works on locals and
    // needs no lock.
    static std::mutex mutex;
    // std::random_device yields 32 bits a call, so two draws fill the 64-bit seed. The cast comes
    // before the shift because a 32-bit value can't be shifted by 32.
    static std::mt19937_64 generator{(static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}()};
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        high = generator();
        low = generator();
    }
    // Bits 12 to 15 become 4, the version digit that opens the third group.
    high = (high & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
    // The top two bits become binary 10, the UUID variant, so the fourth group starts with 8, 9, A
    // or B.
    low = (low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    // 32 hex digits, 4 hyphens and the terminating null.
    char text[37];
    // The high half gives the first three groups, the low half the last two: a high of
    // 0x0123456789AB4DEF prints as "01234567-89AB-4DEF".
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

// The answer of the card edits to a deck that isn't custom; deleteCard also gives it for a null
// card.
ZEQError modificationNotAllowed(const std::string& identifier)
{
    return NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeContentModificationNotAllowedIdentifier, identifier);
}

// Gives a refusal through the main queue instead of inside the refused call. The arguments are
// taken by value because the job outlives the caller's variables.
template <typename Completion, typename... Arguments>
void answerLater(Completion completion, Arguments... arguments)
{
    if (!completion)
        return;
    ZEQQueue::main().async([completion = std::move(completion), arguments...] { completion(arguments...); });
}

} // namespace

// --- Texts ---

void ZEQDeck::storeCustomDeckEntry(const char* key, std::optional<ZEQValue> value)
{
    // The table is shared and const, so a copy is changed and then put in its place; whoever still
    // holds the old pointer, such as a running save, keeps an unchanged table. Reading the current
    // table inside the change is what keeps another thread's entry from being lost. Only nullopt
    // removes the key.
    performCardSetChange([&] {
        ZEQDictionary table;
        if (auto current = customDeckLocalizations())
            table = *current;
        if (value)
            table[key] = std::move(*value);
        else
            table.erase(key);
        setCustomDeckLocalizations(std::make_shared<const ZEQDictionary>(std::move(table)));
    });
}

// Changes the table in memory only; the caller has to start the save. Without a title, the stored
// one is written as the custom title.
void ZEQDeck::storeDeckTitle(std::optional<std::string> title)
{
    storeCustomDeckEntry(ZEQDeckFolder::kDeckTitleKey, ZEQValue(title ? *title : storedTitle()));
}

void ZEQDeck::updateCustomDescription(std::optional<std::string> description, ZEQDeckCompletion completion)
{
    // As with the title, no description means the stored one, not an empty text.
    if (!description)
        description = storedDescription();
    storeCustomDeckEntry(ZEQDeckFolder::kDeckDescriptionKey, description ? ZEQValue(*description) : ZEQValue());
    saveWithCompletionHandler(std::move(completion));
}

void ZEQDeck::updateCustomImagePlacementDict(std::optional<ZEQDictionary> placement, ZEQDeckCompletion completion)
{
    // No placement removes the entry, so an earlier placement doesn't outlive the photo it was
    // made for.
    storeCustomDeckEntry(ZEQDeckFolder::kDeckCustomImagePlacementDictKey,
                         placement ? std::optional<ZEQValue>(ZEQValue(std::move(*placement))) : std::nullopt);
    saveWithCompletionHandler(std::move(completion));
}

// --- Cover and back ---

void ZEQDeck::updateCustomCoverWithImage(ZEQImage photo, ZEQDeckCompletion completion)
{
    // The photo is stored before anything is rendered, because updateCustomCoverWithTitle loads
    // this base image again to draw a later title over it. If storing fails, the cover and back
    // stay as they are and the completion gets that error.
    auto deck = shared_from_this();
    saveCustomBaseImage(photo, [deck, photo, completion = std::move(completion)](std::optional<ZEQError> error) mutable {
        if (error) {
            if (completion)
                completion(error);
            return;
        }
        deck->updateCustomCoverWithImage(photo, deck->localizedTitle(), std::move(completion));
    });
}

// Runs as a chain: title into the table, save, load of the base image, rendering. A failed save or
// load doesn't break the chain; a null photo is replaced by the default background in the overload
// called last.
void ZEQDeck::updateCustomCoverWithTitle(std::string title, ZEQDeckCompletion completion)
{
    storeDeckTitle(title);
    auto deck = shared_from_this();
    saveWithCompletionHandler([deck, title, completion = std::move(completion)](std::optional<ZEQError>) mutable {
        deck->loadCustomBaseImageWithCompletionHandler(
            [deck, title, completion = std::move(completion)](ZEQImage photo, std::optional<ZEQError>) mutable {
                deck->updateCustomCoverWithImage(photo, title, std::move(completion));
            });
    });
}

void ZEQDeck::updateCustomCoverWithImage(ZEQImage photo, std::string title, std::optional<ZEQDictionary> placement,
                                         ZEQDeckCompletion completion)
{
    // The title goes into the table before the placement call starts its save, so that one save
    // writes both. Rendering follows whether or not the save succeeded.
    storeDeckTitle(title);
    auto deck = shared_from_this();
    updateCustomImagePlacementDict(std::move(placement),
                                   [deck, photo, title, completion = std::move(completion)](std::optional<ZEQError>) mutable {
                                       deck->updateCustomCoverWithImage(photo, title, std::move(completion));
                                   });
}

// The other cover methods all end here. This one renders and stores the images but doesn't put the
// title into the string table; callers that change the title do that first.
void ZEQDeck::updateCustomCoverWithImage(ZEQImage photo, std::optional<std::string> title, ZEQDeckCompletion completion)
{
    const std::string coverTitle = title ? *title : localizedTitle();
    if (photo.isNull())
        photo = ZEQImageNamed(kCustomBackgroundImage);
    // Drawing is left to blocks supplied from outside. Without a cover block nothing is rendered,
    // and the completion runs at once on the calling thread.
    auto renderCover = customCoverImageCreationBlock();
    if (!renderCover) {
        if (completion)
            completion(NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeWrongParameterSet, deckIdentifier()));
        return;
    }
    auto deck = shared_from_this();
    // Cover and back are made one after the other: render the cover, store it, announce it, then
    // do the same for the back. Each lambda holds the deck, so it stays alive until the last step.
    renderCover(deck, photo, coverTitle, [deck, photo, coverTitle, completion = std::move(completion)](ZEQImage cover) mutable {
        deck->saveCustomCoverImage(
            cover, [deck, photo, coverTitle, completion = std::move(completion)](std::optional<ZEQError> coverError) mutable {
                if (!coverError)
                    ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQDeckCustomCoverImageDidChangeNotification, deck);
                auto renderBack = deck->customBackImageCreationBlock();
                // Without a back to render, the result of storing the cover is the final answer.
                if (ZEQAppEnvironment::shared().isTamloEdition() || !renderBack) {
                    if (completion)
                        completion(coverError);
                    return;
                }
                // The back is rendered even when the cover could not be stored.
                renderBack(deck, photo, coverTitle, [deck, completion = std::move(completion)](ZEQImage back) mutable {
                    deck->saveCustomBackImage(back, [deck, completion = std::move(completion)](std::optional<ZEQError> backError) {
                        if (!backError)
                            ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQDeckCustomBackImageDidChangeNotification, deck);
                        // Once a back is rendered, the completion reports the result of storing
                        // the back; whether the cover was stored shows only in the cover's
                        // notification.
                        if (completion)
                            completion(backError);
                    });
                });
            });
    });
}

// --- Cards ---

void ZEQDeck::ensureCardSetLoaded()
{
    // The card edits call this from inside their own performCardSetChange, as they do
    // saveOrderedCardSetWithError, so the change lock must let the same thread enter again. A set
    // that is already there is kept, since rebuilding it could drop changes made in memory.
    performCardSetChange([&] {
        if (cardSet())
            return;
        // Only tables that are all gone (after a change of language) are read again: a table in
        // memory may hold edits that are not saved yet.
        if (!deckLocalizations() && !cardsLocalizations() && !customDeckLocalizations() && !customCardsLocalizations())
            loadLocalizations();
        reloadCardSet();
    });
}

// Saves the deck after a change of its cards and announces the change; the caller hears of it in
// a later main-queue turn, after the observers.
void ZEQDeck::saveAfterCardChange(bool playableWhenSaved, std::function<void(std::optional<ZEQError> error)> answer)
{
    // The steps run in a fixed order on the main queue, where the save reports: state,
    // notification, then the answer in a later job. Call it after performCardSetChange has
    // returned, so that the save sees the finished change.
    auto deck = shared_from_this();
    saveWithCompletionHandler([deck, playableWhenSaved, answer = std::move(answer)](std::optional<ZEQError> error) {
        // Only a saved deck is marked playable. Adding cards asks for this; deleting one does not.
        if (playableWhenSaved && !error)
            deck->setDeckState(ZEQDeckStatePlayable);
        // Posted after a failed save too, because the set in memory has changed either way.
        ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQDeckCardsDidChangeNotification, deck);
        ZEQQueue::main().async([answer, error] { answer(error); });
    });
}

void ZEQDeck::addCardWithCompletionHandler(ZEQAddCardCompletion completion)
{
    // The refusal carries no card, but it does carry the current cards, so the caller can show
    // them unchanged.
    if (deckType() != ZEQDeckTypeCustom) {
        answerLater(std::move(completion), std::shared_ptr<ZEQCard>(), cards(),
                    std::optional<ZEQError>(modificationNotAllowed(deckIdentifier())));
        return;
    }
    auto deck = shared_from_this();
    // Loading the tables and writing the order file touch the disk, so the edit runs off the
    // calling thread. The type check above is done before that.
    ZEQQueue::global().async([deck, completion = std::move(completion)]() mutable {
        std::shared_ptr<ZEQCard> card;
        deck->performCardSetChange([&] {
            deck->ensureCardSetLoaded();
            std::string identifier = makeUUIDString();
            // The card only receives the path "<cards folder>/<UUID>.<extension>"; no image file
            // is written here.
            std::string image = ZEQDeckFolder::appendingPathComponent(deck->cardsDirectoryURL().value_or(std::string()),
                                                                      identifier + "." + ZEQCard::cardFileExtensionJPG());
            card = ZEQCard::cardWithImageURL(image, "", identifier, deck->deckType(), deck->cardDelegate());
            ZEQCardSet cards = deck->cardSet().value_or(ZEQCardSet());
            cards.push_back(card);
            // Sorted before it is set, because the next call writes the order file from the deck's
            // current set.
            deck->setCardSet(deck->sortCardArray(std::move(cards)));
            // No error is asked for: a failed write of the order is logged there and doesn't stop
            // the save.
            deck->saveOrderedCardSetWithError(nullptr);
        });
        // The cards are read when the answer runs, so they can already include edits made after
        // this one.
        deck->saveAfterCardChange(true, [deck, card, completion = std::move(completion)](std::optional<ZEQError> error) {
            if (completion)
                completion(card, deck->cards(), error);
        });
    });
}

void ZEQDeck::addCardsFromWordsArray(std::vector<std::string> words, ZEQCardsCompletion completion)
{
    if (deckType() != ZEQDeckTypeCustom) {
        answerLater(std::move(completion), cards(), std::optional<ZEQError>(modificationNotAllowed(deckIdentifier())));
        return;
    }
    auto deck = shared_from_this();
    ZEQQueue::global().async([deck, words = std::move(words), completion = std::move(completion)]() mutable {
        // The whole list is one change, with one sort, one order file and one save, however many
        // words there are. An empty list still saves and announces.
        deck->performCardSetChange([&] {
            deck->ensureCardSetLoaded();
            ZEQCardSet cards = deck->cardSet().value_or(ZEQCardSet());
            ZEQDictionary terms;
            if (auto current = deck->customCardsLocalizations())
                terms = *current;
            for (const auto& word : words) {
                // Each word gets its own identifier, so duplicates stay apart: "cat", "dog", "cat"
                // makes three cards and three terms.
                std::string identifier = makeUUIDString();
                cards.push_back(ZEQCard::cardWithImageURL(std::nullopt, word, identifier, deck->deckType(), deck->cardDelegate()));
                // The term is kept under the card's identifier in the custom table as well as in
                // the card; the table is what the save writes to disk, and a rebuilt set needs it.
                terms[identifier] = word;
            }
            deck->setCardSet(deck->sortCardArray(std::move(cards)));
            deck->saveOrderedCardSetWithError(nullptr);
            deck->setCustomCardsLocalizations(std::make_shared<const ZEQDictionary>(std::move(terms)));
        });
        deck->saveAfterCardChange(true, [deck, completion = std::move(completion)](std::optional<ZEQError> error) {
            if (completion)
                completion(deck->cards(), error);
        });
    });
}

void ZEQDeck::deleteCard(std::shared_ptr<ZEQCard> card, ZEQCardsCompletion completion)
{
    if (deckType() != ZEQDeckTypeCustom || !card) {
        answerLater(std::move(completion), cards(), std::optional<ZEQError>(modificationNotAllowed(deckIdentifier())));
        return;
    }
    auto deck = shared_from_this();
    ZEQQueue::global().async([deck, card = std::move(card), completion = std::move(completion)]() mutable {
        // The image goes first, outside the change lock. A file that is missing or can't be
        // removed is ignored, and the card is still taken out of the set.
        if (auto image = card->imageURL()) {
            NSFileCoordinator::coordinateWritingItemAtURL(*image, ZEQFileCoordinatorWritingForDeleting, nullptr,
                                                          [](const std::string& path) {
                                                              std::error_code ignored;
                                                              fs::remove(path, ignored);
                                                          });
        }
        deck->performCardSetChange([&] {
            deck->ensureCardSetLoaded();
            card->updateWithLocalizedTerm(std::nullopt, nullptr);
            // The set may have been built again since the caller got the card: it is found by its identifier.
            ZEQCardSet cards = deck->cardSet().value_or(ZEQCardSet());
            // If another edit has already removed the card, nothing matches and the set stays the
            // same, but it is still saved and announced.
            cards.erase(
                std::remove_if(cards.begin(), cards.end(),
                               [&](const std::shared_ptr<ZEQCard>& each) { return each->cardIdentifier() == card->cardIdentifier(); }),
                cards.end());
            // Removing a card keeps the others in order, so no sort is needed.
            deck->setCardSet(std::move(cards));
            deck->saveOrderedCardSetWithError(nullptr);
        });
        // The completion gets no card list after a deletion, unlike after an addition; the caller
        // reads the deck's cards itself.
        deck->saveAfterCardChange(false, [completion = std::move(completion)](std::optional<ZEQError> error) {
            if (completion)
                completion(std::nullopt, error);
        });
    });
}

// Unlike the other card edits this runs on the calling thread and doesn't load a missing set:
// without one, no card is found and it returns false.
bool ZEQDeck::moveCard(const std::shared_ptr<ZEQCard>& card, std::size_t index, std::optional<ZEQError>* error)
{
    bool moved = false;
    bool written = false;
    performCardSetChange([&] {
        ZEQCardSet cards = cardSet().value_or(ZEQCardSet());
        auto found = card ? std::find_if(
                         cards.begin(), cards.end(),
                         [&](const std::shared_ptr<ZEQCard>& each) { return each->cardIdentifier() == card->cardIdentifier(); })
                          : cards.end();
        // The index is checked against the size before removal, so the largest one allowed, size -
        // 1, is the end of the shortened list and appends.
        if (found == cards.end() || index >= cards.size())
            return;
        auto moving = *found;
        cards.erase(found);
        // The index is the card's final position, counted after its removal: moving A to 2 in A,
        // B, C, D leaves B, C, D, and inserting gives B, C, A, D.
        cards.insert(cards.begin() + static_cast<std::ptrdiff_t>(index), moving);
        setCardSet(std::move(cards));
        moved = true;
        written = saveOrderedCardSetWithError(error);
    });
    // Also reached for a null or unknown card. Nothing was changed, and `error` is left untouched.
    if (!moved) {
        ZEQLog(ZEQ_FUNCTION_NAME + " - ERROR: invalid index");
        return false;
    }
    // The order in memory has changed even if the file wasn't written, so observers are told in
    // both cases; the return value says whether it reached the disk.
    postOnMainQueue(ZEQDeckCardsDidChangeNotification);
    return written;
}

bool ZEQDeck::saveOrderedCardSetWithError(std::optional<ZEQError>* error)
{
    bool written = false;
    // Held across reading the set and writing the file, so that two edits can't leave the older
    // order on disk.
    performCardSetChange([&] {
        ZEQArray identifiers;
        for (const auto& card : cardSet().value_or(ZEQCardSet()))
            identifiers.push_back(card->cardIdentifier());
        // `written` stays false if the block is never run, so a failed coordination also returns
        // false. The block uses the folder path it is handed, not the one asked for.
        NSFileCoordinator::coordinateWritingItemAtURL(presentedItemURL(), 0, shared_from_this(), error, [&](const std::string& folder) {
            std::string userContents = ZEQDeckFolder::appendingPathComponent(folder, ZEQDeckFolder::kUserContents);
            written = ZEQPropertyList::writeFile(ZEQValue(identifiers),
                                                 ZEQDeckFolder::appendingPathComponent(userContents, ZEQDeckFolder::kCustomCardsOrder))
                          .ok();
        });
    });
    if (!written)
        ZEQLog(ZEQ_FUNCTION_NAME + " - ERROR: couldn't write custom card order");
    return written;
}
