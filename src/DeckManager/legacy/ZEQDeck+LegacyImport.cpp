// Taking over a custom deck of the older version of the game: its photo, cover, texts and words
// become this custom deck's artwork, texts and cards through the deck's own editing operations.

#include "ZEQDeck.h"

#include "ZEQDeckLibraryCalls.h"

#include "NSError+ZEQAdditions.h"
#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "ZEQDeckFolder.h"
#include "ZEQGroup.h"
#include "ZEQLegacyCustomDecks.h"
#include "ZEQLog.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The import's steps, each started on the main queue when the one before has answered there. A
// step's error is logged and the next step runs all the same.
class LegacyImportChain : public std::enable_shared_from_this<LegacyImportChain> {
public:
    // Whether every item the older folder held was taken over, and the error of adding the cards.
    struct Outcome {
        bool everythingImported = true;
        std::optional<ZEQError> cardsError;
    };
    using Completion = std::function<void(Outcome outcome)>;

    static void start(std::shared_ptr<ZEQDeck> deck, ZEQLegacyCustomDeckContent content, std::string function, Completion completion)
    {
        auto chain = std::shared_ptr<LegacyImportChain>(
            new LegacyImportChain(std::move(deck), std::move(content), std::move(function), std::move(completion)));
        // Missing or undecodable parts of the older folder are not taken over.
        chain->m_outcome.everythingImported = chain->m_content.infoRead
                                              && !(chain->m_content.photoFileExists && chain->m_content.photo.isNull());
        ZEQQueue::main().async([chain] { chain->saveBaseImage(); });
    }

private:
    LegacyImportChain(std::shared_ptr<ZEQDeck> deck, ZEQLegacyCustomDeckContent content, std::string function, Completion completion)
        : m_deck(std::move(deck))
        , m_content(std::move(content))
        , m_function(std::move(function))
        , m_completion(std::move(completion))
    {
    }

    void note(int line, const char* what, const std::optional<ZEQError>& error, bool hadSomethingToImport)
    {
        if (!error)
            return;
        ZEQLog(m_function + ":" + std::to_string(line) + " - " + m_deck->deckIdentifier() + " - " + what + ": " + error->description());
        if (hadSomethingToImport)
            m_outcome.everythingImported = false;
    }

    void saveBaseImage()
    {
        auto chain = shared_from_this();
        m_deck->saveCustomBaseImage(m_content.photo, [chain](std::optional<ZEQError> error) {
            chain->note(__LINE__, "Error while saving custom cover base image", error, !chain->m_content.photo.isNull());
            chain->updateCover();
        });
    }

    void updateCover()
    {
        auto chain = shared_from_this();
        bool hadSomething = !m_content.photo.isNull() || m_content.title || m_content.placement;
        std::string title = m_content.title.value_or(m_deck->storedTitle());
        m_deck->updateCustomCoverWithImage(m_content.photo, std::move(title), m_content.placement,
                                           [chain, hadSomething](std::optional<ZEQError> error) {
                                               chain->note(__LINE__, "Error while updating custom cover image", error, hadSomething);
                                               chain->updateDescription();
                                           });
    }

    void updateDescription()
    {
        auto chain = shared_from_this();
        m_deck->updateCustomDescription(m_content.description, [chain](std::optional<ZEQError> error) {
            chain->note(__LINE__, "Error while updating custom description", error, chain->m_content.description.has_value());
            chain->addCards();
        });
    }

    void addCards()
    {
        auto chain = shared_from_this();
        m_deck->addCardsFromWordsArray(m_content.words, [chain](std::optional<ZEQCardSet>, std::optional<ZEQError> error) {
            chain->note(__LINE__, "Error while adding cards", error, !chain->m_content.words.empty());
            chain->m_outcome.cardsError = error;
            chain->finish();
        });
    }

    void finish()
    {
        Completion completion = std::move(m_completion);
        if (completion)
            completion(m_outcome);
    }

    std::shared_ptr<ZEQDeck> m_deck;
    ZEQLegacyCustomDeckContent m_content;
    std::string m_function;
    Completion m_completion;
    Outcome m_outcome;
};

// Starts the chain and waits, on the calling (background) thread, until it has ended. The steps
// answer on the main queue, which never waits for this thread.
LegacyImportChain::Outcome runChainAndWait(const std::shared_ptr<ZEQDeck>& deck, ZEQLegacyCustomDeckContent content,
                                           const std::string& function)
{
    ZEQSemaphore ended;
    auto outcome = std::make_shared<LegacyImportChain::Outcome>();
    LegacyImportChain::start(deck, std::move(content), function, [ended, outcome](LegacyImportChain::Outcome result) {
        *outcome = std::move(result);
        ended.signal();
    });
    ended.wait();
    return *outcome;
}

} // namespace

void ZEQDeck::updateLegacyCustomDeckContentWithURL(const std::string& legacyDeckURL, ZEQLegacyImportCompletion completion)
{
    if (!isCustomDeck()) {
        ZEQ_LOG_ERROR("deck " + deckIdentifier() + " is no custom deck");
        answerOnMainQueue(std::move(completion), false,
                          NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeGenericUpdateError, deckIdentifier()));
        return;
    }

    auto deck = shared_from_this();
    const std::string function = ZEQ_FUNCTION_NAME;
    updateQueue().async([deck, legacyDeckURL, function, completion = std::move(completion)]() mutable {
        // The access claims the older folder for reading and the deck folder for replacing, so
        // that nothing changes either while the older contents are read. The editing steps take
        // claims of their own, with the deck as presenter, after this one has been released.
        std::optional<ZEQError> error;
        std::optional<ZEQLegacyCustomDeckContent> content;
        NSFileCoordinator::coordinateReadingItemAtURL(
            legacyDeckURL, ZEQFileCoordinatorReadingWithoutChanges, deck->presentedItemURL(), ZEQFileCoordinatorWritingForReplacing, &error,
            [&](const std::string& legacyFolder, const std::string&) { content = ZEQLegacyCustomDecks::readContentAtURL(legacyFolder); });
        if (error) {
            deck->setError(error);
            deck->setDeckState(ZEQDeckStateError);
            answerOnMainQueue(std::move(completion), false, std::move(error));
            return;
        }
        // Marking a folder with nothing in it as imported would keep its deck from ever taking
        // over the older contents, should they become readable.
        if (!content || !content->hasAnythingToImport()) {
            ZEQLog(function + ":" + std::to_string(__LINE__) + " - " + deck->deckIdentifier()
                   + " - Nothing to import from old custom deck folder " + legacyDeckURL);
            answerOnMainQueue(
                std::move(completion), false,
                NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeNoLegacyCustomContentFound, deck->deckIdentifier()));
            return;
        }

        runChainAndWait(deck, std::move(*content), function);

        deck->setStoreContentVersion(ZEQDeckFolder::kNoContentVersion);
        deck->setContentVersion(ZEQLegacyCustomDecks::kImportedContentVersion);
        deck->setDownloadProgress(0);
        deck->setDeckState(deck->bestStableDeckState());
        deck->saveWithCompletionHandler([function, completion = std::move(completion)](std::optional<ZEQError> saveError) {
            if (saveError)
                ZEQLog(function + " Error saving custom deck: " + saveError->description());
            if (completion)
                completion(!saveError, saveError);
        });
    });
}

void ZEQDeck::checkForLegacyCustomContentWithCompletionHandler(ZEQDeckCompletion completion)
{
    const std::string function = ZEQ_FUNCTION_NAME;
    ZEQLog(function + ":" + std::to_string(__LINE__) + " - " + deckIdentifier());
    auto deck = shared_from_this();
    updateQueue().async([deck, function, completion = std::move(completion)]() mutable {
        auto answer = [&completion](std::optional<ZEQError> error) {
            if (completion)
                ZEQQueue::main().async([completion = std::move(completion), error = std::move(error)] { completion(error); });
        };
        const auto legacyDeckURL = ZEQLegacyCustomDecks::legacyDeckFolderURLForDeckName(deck->deckName());
        std::optional<ZEQLegacyCustomDeckContent> content;
        std::optional<ZEQError> error;
        if (legacyDeckURL) {
            NSFileCoordinator::coordinateReadingItemAtURL(*legacyDeckURL, 0, &error, [&](const std::string& legacyFolder) {
                content = ZEQLegacyCustomDecks::readContentAtURL(legacyFolder);
            });
        }
        if (!content || !content->infoRead || !content->hasAnythingToImport()) {
            if (!content || !content->infoRead)
                ZEQLog("Can't read old custom deck info from URL " + legacyDeckURL.value_or(deck->deckName()));
            else
                ZEQLog(function + ":" + std::to_string(__LINE__) + " - " + deck->deckIdentifier()
                       + " - Nothing to import from old custom deck folder " + *legacyDeckURL);
            answer(NSError::errorWithZEQErrorCode(ZEQDeckErrorCodeNoLegacyCustomContentFound, error, deck->deckIdentifier()));
            return;
        }

        auto outcome = runChainAndWait(deck, std::move(*content), function);

        // The user's older folder goes only once everything in it has a place in this deck.
        if (!outcome.cardsError && outcome.everythingImported) {
            std::optional<ZEQError> deleteError;
            NSFileCoordinator::coordinateWritingItemAtURL(*legacyDeckURL, ZEQFileCoordinatorWritingForDeleting, &deleteError,
                                                          [&](const std::string& legacyFolder) {
                                                              std::error_code removed;
                                                              fs::remove_all(legacyFolder, removed);
                                                              if (removed)
                                                                  deleteError = ZEQPOSIXError(removed.value(), legacyFolder);
                                                          });
            if (deleteError)
                ZEQLog(function + ":" + std::to_string(__LINE__) + " - " + deck->deckIdentifier()
                       + " - Error deleting old custom deck folder at " + *legacyDeckURL + " : " + deleteError->description());
        }
        answer(outcome.cardsError);
    });
}
