// Custom decks: their numbering, their creation from the template in the resources, and the one
// empty custom deck that is always on offer.

#include "ZEQDeckManager.h"

#include "NSError+ZEQAdditions.h"
#include "NSURL+ZEQAdditions.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDeckFolder.h"
#include "ZEQLog.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

constexpr const char* kTemplateVersion = "1.0";

// The number after the custom prefix: its leading digits ("07" reads 7), 0 without any.
std::int64_t customDeckIndex(const std::string& deckIdentifier)
{
    // The identifier must be at least as long as the prefix, or substr throws;
    // findNextFreeCustomDeckIndex therefore tests the prefix first.
    const std::string digits = deckIdentifier.substr(ZEQDeck::customDeckIdentifierPrefix().size());
    return std::strtoll(digits.c_str(), nullptr, 10);
}

bool isCustomDeckIdentifier(const std::string& deckIdentifier)
{
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    return deckIdentifier.rfind(ZEQDeck::customDeckIdentifierPrefix(), 0) == 0;
}

// Posts even when already on the main queue, so the completion does not run inside the caller's
// own call. It is copied into the block, and an empty one posts nothing.
void completeOnMainQueue(const ZEQDeckManager::ZEQDeckCreationCompletion& completion, std::shared_ptr<ZEQDeck> deck,
                         std::optional<ZEQError> error)
{
    if (completion)
        ZEQQueue::main().async([completion, deck = std::move(deck), error = std::move(error)] { completion(deck, error); });
}

} // namespace

std::string ZEQDeckManager::customDeckIdentifierWithIndex(std::int64_t index)
{
    // The precision is a minimum number of digits: 7 becomes "07", or "007" in the Tamlo edition,
    // and 120 stays "120" in both. customDeckIndex reads either form back as 7.
    char digits[32];
    const char* format = ZEQAppEnvironment::shared().isTamloEdition() ? "%.3lld" : "%.2lld";
    std::snprintf(digits, sizeof digits, format, static_cast<long long>(index));
    return ZEQDeck::customDeckIdentifierPrefix() + digits;
}

// Gives the lowest free number from 1 up, so gaps are filled: with 1, 2 and 4 in use the answer is
// 3. Only owned decks are looked at and nothing is reserved, so two calls give the same index
// until a deck with it is owned.
std::int64_t ZEQDeckManager::findNextFreeCustomDeckIndex()
{
    std::set<std::int64_t> used;
    for (const auto& deck : ownedDecks()) {
        if (isCustomDeckIdentifier(deck->deckIdentifier()))
            used.insert(customDeckIndex(deck->deckIdentifier()));
    }
    std::int64_t index = 1;
    while (used.count(index))
        ++index;
    return index;
}

std::string ZEQDeckManager::nextAvailableCustomDeckIdentifier()
{
    return customDeckIdentifierWithIndex(findNextFreeCustomDeckIndex());
}

std::string ZEQDeckManager::nextAvailableCustomDeckName()
{
    return ZEQDeck::deckNameForDeckIdentifier(nextAvailableCustomDeckIdentifier());
}

void ZEQDeckManager::createBuildYourOwnDeckWithIndex(std::int64_t index, ZEQDeckCreationCompletion completion)
{
    const std::string identifier = customDeckIdentifierWithIndex(index);
    // An existing deck is left as it is, and the error is posted rather than delivered within this
    // call. The overloads that take an identifier do not make this check, so whoever calls them
    // directly has to make it, as the restore of older custom decks does.
    if (deckWithIdentifier(identifier)) {
        const std::string function = ZEQ_FUNCTION_NAME;
        ZEQQueue::main().async([function, identifier, completion = std::move(completion)] {
            ZEQLog(function + " - Error: deck with identifier " + identifier + " already exists");
            if (completion)
                completion(nullptr, NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeDeckAlreadyExists, identifier));
        });
        return;
    }
    createBuildYourOwnDeckWithIdentifier(identifier, std::move(completion));
}

void ZEQDeckManager::createBuildYourOwnDeckWithIdentifier(const std::string& deckIdentifier, ZEQDeckCreationCompletion completion)
{
    auto manager = shared_from_this();
    const std::string function = ZEQ_FUNCTION_NAME;
    ZEQQueue::global().async([manager, deckIdentifier, function, completion = std::move(completion)]() mutable {
        auto templateURL = ZEQAppEnvironment::shared().pathForResource("BuildYourOwn", "", "DeckTemplates");
        if (!templateURL || !NSURL::quicklyCheckResourceIsReachableAndReturnError(*templateURL, nullptr)) {
            ZEQLog(function + " Error loading template: (null)");
            // A missing template ends with neither a deck nor an error, so a completion must test
            // the deck and not rely on the error alone.
            completeOnMainQueue(completion, nullptr, std::nullopt);
            return;
        }
        manager->createBuildYourOwnDeckWithIdentifier(deckIdentifier, *templateURL, std::move(completion));
    });
}

// Makes the deck and has it take the template's contents, but does not add it to the manager. That
// is left to the completion, as in addObtainableCustomDeckIfNeededWithCompletionHandler.
void ZEQDeckManager::createBuildYourOwnDeckWithIdentifier(const std::string& deckIdentifier, const std::string& templateURL,
                                                          ZEQDeckCreationCompletion completion)
{
    auto manager = shared_from_this();
    ZEQQueue::global().async([manager, deckIdentifier, templateURL, completion = std::move(completion)]() mutable {
        auto deck = manager->makeDeckWithIdentifier(deckIdentifier);
        if (!deck) {
            completeOnMainQueue(completion, nullptr,
                                NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeInvalidDeckIdentifier, deckIdentifier));
            return;
        }
        // The template's contents stay in the resources and are used in place.
        deck->updateContentWithURL(ZEQDeckFolder::appendingPathComponent(templateURL, ZEQDeckFolder::kContents),
                                   std::string(kTemplateVersion), ZEQDeckContentTypeStoreContent, false, ZEQDeckContentSourceBundle,
                                   [deck, completion = std::move(completion)](bool, std::optional<ZEQError> error) {
                                       // Once the deck has been made, it is passed on even if the
                                       // update failed, then together with the error. The call is
                                       // made directly, on whichever queue the update answers.
                                       if (completion)
                                           completion(deck, std::move(error));
                                   });
    });
}

void ZEQDeckManager::addObtainableCustomDeckIfNeededWithCompletionHandler(ZEQDeckCreationCompletion completion)
{
    auto manager = shared_from_this();
    const std::string function = ZEQ_FUNCTION_NAME;
    ZEQQueue::global().async([manager, function, completion = std::move(completion)]() mutable {
        for (const auto& deck : manager->obtainableDecks()) {
            if (deck->deckType() == ZEQDeckTypeCustom) {
                // One obtainable custom deck is enough. A null deck without an error tells the
                // caller that none was added.
                completeOnMainQueue(completion, nullptr, std::nullopt);
                return;
            }
        }
        std::int64_t index = manager->findNextFreeCustomDeckIndex();
        // The index goes through createBuildYourOwnDeckWithIndex, which checks again that no deck
        // has that identifier; if one does, the callback gets a null deck and the error is logged.
        manager->createBuildYourOwnDeckWithIndex(index, [manager, function, index, completion = std::move(completion)](
                                                            std::shared_ptr<ZEQDeck> deck, std::optional<ZEQError> error) {
            if (deck)
                manager->addDeck(deck, true);
            else
                ZEQLog(function + " - ERROR adding new custom deck with index " + std::to_string(index) + ": "
                       + (error ? error->description() : std::string("(null)")));
            // Comes last because it moves the deck and the error away, and so that the deck has
            // been handed to addDeck before the caller hears of it.
            completeOnMainQueue(completion, std::move(deck), std::move(error));
        });
    });
}
