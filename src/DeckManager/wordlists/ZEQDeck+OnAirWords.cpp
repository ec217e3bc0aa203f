// The deck's side of Da Rud word lists: storing a word edition's list, turning a Tamlo edition's
// list into the deck's custom card order, and making a custom deck playable.

#include "ZEQDeck.h"

#include "ZEQDeckLibraryCalls.h"

#include "NSError+ZEQAdditions.h"
#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "NSURL+ZEQAdditions.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDeckFolder.h"
#include "ZEQLog.h"
#include "ZEQPropertyList.h"

#include <filesystem>
#include <limits>
#include <map>

namespace fs = std::filesystem;

namespace {

constexpr const char* kEnglishLocalization = "en";
// Must differ from ZEQDeckFolder::kNoContentVersion, "0.0", which stands for having no contents.
constexpr const char* kPlayableCustomDeckVersion = "1.0";

bool inTamloEdition()
{
    return ZEQAppEnvironment::shared().isTamloEdition();
}

std::string functionAndLine(const std::string& function, int line)
{
    return function + ":" + std::to_string(line);
}

// For every term, the identifiers of the cards that carry exactly that term, in identifier order.
std::map<std::string, std::vector<std::string>> identifiersByTerm(const ZEQDictionary& terms)
{
    std::map<std::string, std::vector<std::string>> inverted;
    for (const auto& [identifier, term] : terms) {
        if (term.isString())
            inverted[term.asString()].push_back(identifier);
    }
    return inverted;
}

} // namespace

// Gives "18446744073709551615", the largest 64-bit unsigned number.
// updateTamloCustomWordListWithWords stores it as the content version once a word list has been
// written for the deck.
std::string ZEQDeck::onAirWordListContentVersion()
{
    return std::to_string(std::numeric_limits<std::uint64_t>::max());
}

// Does nothing for a deck that is not custom. Version and state are set before the save starts, so
// that the save can include them; a failed save is only logged and does not take the state back.
void ZEQDeck::makeCustomDeckPlayable()
{
    if (!isCustomDeck())
        return;
    setContentVersion(kPlayableCustomDeckVersion);
    setDeckState(ZEQDeckStatePlayable);
    // Taken outside the handler so that the log line names this method and not the lambda.
    std::string function = ZEQ_FUNCTION_NAME;
    saveWithCompletionHandler([function](std::optional<ZEQError> error) {
        if (error)
            ZEQLog(function + " Error saving custom deck: " + error->description());
    });
}

// Stores the list as a property list array of strings in the file that brovixOnAirEnglishWords
// reads back. The Tamlo edition keeps no such file, since there a list becomes a card order
// instead.
void ZEQDeck::setBrovixOnAirEnglishWords(const std::vector<std::string>& words)
{
    if (inTamloEdition())
        return;
    // The deck name becomes the file name; a name that is no plain file name would write beside
    // or over the folder of lists.
    if (!ZEQDeckFolder::isPlainPathComponent(deckName())) {
        ZEQ_LOG_ERROR("Refused to store Da Rud words for deck " + deckIdentifier() + ": its name is not a plain file name.");
        return;
    }
    std::error_code ignored;
    // The overload with an error code does not throw. An existing folder is no error, and the
    // write below needs the folder to be there.
    fs::create_directories(onAirWordsRoot(), ignored);
    (void)ZEQPropertyList::writeFile(ZEQValue(ZEQArray(words.begin(), words.end())), onAirWordsPath());
}

// Replaces the deck's custom card order in steps that each start from the previous one's handler:
// remove the old order file, write the new one, store the version, save, reload the cards.
// Refusals also answer through the main queue, so the completion does not run before this method
// returns. It receives the words that matched no card, or none, and an error, or none.
void ZEQDeck::updateTamloCustomWordListWithWords(const std::optional<std::vector<std::string>>& words, ZEQWordListCompletion completion)
{
    if (!inTamloEdition()) {
        answerOnMainQueue(std::move(completion), std::nullopt,
                          NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeWrongAppError, deckIdentifier()));
        return;
    }
    if (deckState() != ZEQDeckStatePlayable) {
        ZEQLog(functionAndLine(ZEQ_FUNCTION_NAME, __LINE__) + " - Can't update words for deck " + deckIdentifier()
               + " since deck's not playable (state: " + deckStateString() + ")");
        answerOnMainQueue(std::move(completion), std::nullopt,
                          NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeGenericUpdateError, deckIdentifier()));
        return;
    }
    if (isCustomDeck()) {
        ZEQLog(functionAndLine(ZEQ_FUNCTION_NAME, __LINE__) + " - Can't update words for deck " + deckIdentifier()
               + " since it's a custom deck");
        answerOnMainQueue(std::move(completion), std::nullopt,
                          NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeGenericUpdateError, deckIdentifier()));
        return;
    }

    // The handlers below hold this pointer, which keeps the deck alive until the last asynchronous
    // step has answered.
    auto deck = shared_from_this();
    // No list and an empty list mean the same: the old order is removed and no new one is written.
    std::vector<std::string> newWords = words.value_or(std::vector<std::string>());
    removeTamloCustomWordListWithCompletionHandler(
        [deck, newWords, completion = std::move(completion)](std::optional<ZEQError> removalError) mutable {
            if (newWords.empty()) {
                if (removalError) {
                    answerOnMainQueue(std::move(completion), std::nullopt, std::move(removalError));
                    return;
                }
                deck->finishTamloWordListUpdate(std::nullopt, std::move(completion));
                return;
            }
            const std::size_t wordCount = newWords.size();
            deck->writeTamloCustomWordListWithWords(
                newWords, [deck, wordCount, completion = std::move(completion)](std::optional<std::vector<std::string>> unmatched,
                                                                                std::optional<ZEQError> writeError) mutable {
                    if (writeError) {
                        answerOnMainQueue(std::move(completion), std::nullopt, std::move(writeError));
                        return;
                    }
                    // A list that matched no card wrote nothing: the deck keeps its own cards and its
                    // version, so that the catalogue may still update it.
                    bool listWritten = !unmatched || unmatched->size() < wordCount;
                    if (!listWritten) {
                        deck->finishTamloWordListUpdate(std::move(unmatched), std::move(completion));
                        return;
                    }
                    // The version changes only after the order file is written, and before the
                    // save that is to store it.
                    deck->setContentVersion(onAirWordListContentVersion());
                    deck->saveWithCompletionHandler([deck, unmatched = std::move(unmatched),
                                                     completion = std::move(completion)](std::optional<ZEQError> saveError) mutable {
                        if (saveError) {
                            answerOnMainQueue(std::move(completion), std::nullopt, std::move(saveError));
                            return;
                        }
                        deck->finishTamloWordListUpdate(std::move(unmatched), std::move(completion));
                    });
                });
        });
}

// Runs on the main queue, where every step of the update answers.
void ZEQDeck::finishTamloWordListUpdate(std::optional<std::vector<std::string>> unmatchedWords, ZEQWordListCompletion completion)
{
    loadShuffledCardsStack();
    // The completion gets the unmatched words together with the load's error, so a failed reload
    // still tells which words found no card.
    loadCardsWithCompletionHandler([unmatchedWords = std::move(unmatchedWords),
                                    completion = std::move(completion)](std::optional<ZEQCardSet>, std::optional<ZEQError> loadError) {
        if (completion)
            completion(unmatchedWords, loadError);
    });
}

// Moves the file work to a global queue and brings the answer back to the main queue. The words
// are copied into the job because the caller's list may be gone by the time it runs.
void ZEQDeck::writeTamloCustomWordListWithWords(const std::vector<std::string>& words, ZEQWordListCompletion completion)
{
    auto deck = shared_from_this();
    ZEQQueue::global().async([deck, words, completion = std::move(completion)]() mutable {
        std::vector<std::string> unmatched;
        std::optional<ZEQError> error = deck->writeTamloCustomCardOrder(words, unmatched);
        std::optional<std::vector<std::string>> reported;
        // Unmatched words are reported only without an error, and an empty list is reported as
        // none, which the caller reads as every word matched.
        if (!error && !unmatched.empty())
            reported = std::move(unmatched);
        answerOnMainQueue(std::move(completion), std::move(reported), std::move(error));
    });
}

// Runs synchronously on the caller's thread and reads and writes files, which is why
// writeTamloCustomWordListWithWords calls it from a global queue. Unmatched words are appended to
// the given vector in list order. No error does not mean that a file was written: the caller has
// to compare the number of unmatched words with the number given.
std::optional<ZEQError> ZEQDeck::writeTamloCustomCardOrder(const std::vector<std::string>& words, std::vector<std::string>& unmatchedWords)
{
    // The list names cards by their English terms, whatever language the deck shows. Only a deck
    // without contents is refused; contents without an English card table match no word.
    auto contents = contentsURL();
    if (!contents || !NSURL::quicklyCheckResourceIsReachableAndReturnError(*contents, nullptr)) {
        ZEQLog(functionAndLine(ZEQ_FUNCTION_NAME, __LINE__) + " - No card strings for deck " + deckIdentifier());
        return NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeGenericUpdateError, deckIdentifier());
    }
    // Builds "en.lproj" below the contents folder, and then "Cards.strings" inside it.
    std::string languageFolder = ZEQDeckFolder::appendingPathComponent(*contents, std::string(kEnglishLocalization) + "."
                                                                                      + ZEQDeckFolder::kLanguageFolderExtension);
    ZEQStringTable englishTerms = ZEQDeckStringTable::readFile(
        ZEQDeckFolder::appendingPathComponent(languageFolder, ZEQDeckFolder::kCardsStrings));

    // A table that could not be read is replaced by an empty one, so each word then ends up among
    // the unmatched.
    const auto inverted = identifiersByTerm(englishTerms ? *englishTerms : ZEQDictionary());
    ZEQArray order;
    for (const auto& word : words) {
        auto found = inverted.find(word);
        if (found == inverted.end()) {
            ZEQLog(functionAndLine(ZEQ_FUNCTION_NAME, __LINE__) + " - No matches found for word '" + word + "'. Skipping. ");
            unmatchedWords.push_back(word);
            continue;
        }
        // With c1 "Dog", c2 "Cat" and c3 "Dog", the words Cat, Dog, Bird give the order c2, c1 and
        // leave Bird unmatched. When cards share a term only the first is used, and a word given
        // twice names its card twice. The list is never empty, since identifiersByTerm makes an
        // entry only to add to it.
        order.emplace_back(found->second.front());
    }
    // An order that names no card would leave a Da Rud device without a single card of this deck.
    if (order.empty()) {
        ZEQLog(functionAndLine(ZEQ_FUNCTION_NAME, __LINE__) + " - None of the " + std::to_string(words.size())
               + " words matches a card of deck " + deckIdentifier() + "; it keeps its own cards.");
        return std::nullopt;
    }

    // Collects failures of the coordination itself as well as those of the block. The block
    // captures locals by reference, so it must have run before the call returns; the test after it
    // relies on that.
    std::optional<ZEQError> error;
    const std::string function = ZEQ_FUNCTION_NAME;
    const std::string identifier = deckIdentifier();
    NSFileCoordinator::coordinateWritingItemAtURL(presentedItemURL(), 0, shared_from_this(), &error, [&](const std::string& folder) {
        // Paths inside the block start from the folder that the coordinator hands over, not from
        // presentedItemURL.
        std::string userContents = ZEQDeckFolder::appendingPathComponent(folder, ZEQDeckFolder::kUserContents);
        std::error_code created;
        fs::create_directories(userContents, created);
        if (created) {
            error = ZEQPOSIXError(created.value(), userContents);
            ZEQLog(functionAndLine(function, __LINE__) + " - Error creating directory for custom card order for deck '" + identifier
                   + "': " + error->description());
            return;
        }
        auto written = ZEQPropertyList::writeFile(ZEQValue(order),
                                                  ZEQDeckFolder::appendingPathComponent(userContents, ZEQDeckFolder::kCustomCardsOrder));
        if (!written) {
            ZEQLog(functionAndLine(function, __LINE__) + " - Error writing custom cards order file for deck: " + identifier);
            // The error from the write is passed along inside the deck's own error code, so its
            // cause stays available.
            error = NSError::errorWithZEQErrorCode(ZEQDeckErrorCodeFileWritingFailed, written.error(), identifier);
        }
    });
    // A failed write puts the whole deck into the error state and drops the unmatched words, as
    // they describe an order that was not stored.
    if (error) {
        setError(error);
        setDeckState(ZEQDeckStateError);
        unmatchedWords.clear();
    }
    // The set and the stack were made without the new order.
    performCardSetChange([&] {
        setCardSet(std::nullopt);
        setShuffledCardSet(std::nullopt);
        setCardIDsShuffled(std::nullopt);
    });
    return error;
}

// Deletes only the order file, on a global queue, and answers on the main queue. A failure also
// puts the deck into the error state before the completion is called.
void ZEQDeck::removeTamloCustomWordListWithCompletionHandler(ZEQDeckCompletion completion)
{
    auto deck = shared_from_this();
    ZEQQueue::global().async([deck, completion = std::move(completion)]() mutable {
        std::optional<ZEQError> error;
        NSFileCoordinator::coordinateWritingItemAtURL(deck->presentedItemURL(), 0, deck, &error, [&](const std::string& folder) {
            std::string order = ZEQDeckFolder::appendingPathComponent(
                ZEQDeckFolder::appendingPathComponent(folder, ZEQDeckFolder::kUserContents), ZEQDeckFolder::kCustomCardsOrder);
            std::error_code removed;
            // Removing a file that does not exist sets no error, so a deck that never had a custom
            // order passes this step as a success.
            fs::remove(order, removed);
            if (removed)
                error = ZEQPOSIXError(removed.value(), order);
        });
        if (error) {
            deck->setError(error);
            deck->setDeckState(ZEQDeckStateError);
        }
        if (completion)
            ZEQQueue::main().async([completion = std::move(completion), error = std::move(error)] { completion(error); });
    });
}
