/*
 * Checks how a card hands loads and changes to its delegate, on which thread the answers come and
 * when notifications are posted. RecordingDelegate plays the deck: it notes each request and
 * answers through the main queue, so a test has to run that queue with ZEQ_WAIT_UNTIL or drainMain
 * before it looks at the results. EventLog collects the notifications of one card, and a test may
 * add its completions to the same list to compare their order. The card does not keep its delegate
 * alive, so the test must hold it.
 */
#include "ZEQCard.h"

#include "NSError+ZEQAdditions.h"
#include "ZEQNotificationCenter.h"
#include "ZEQQueue.h"
#include "ZEQTestSupport.h"

#include <thread>
#include <vector>

namespace {

// A deck stand-in that records what its cards ask and answers on the main queue, as a deck does.
class RecordingDelegate final : public ZEQCardDelegateProtocol {
public:
    void cardLoadImageWithCompletionHandler(const std::shared_ptr<ZEQCard>& card, ImageCompletion completion) override
    {
        answerImage("image", card, std::move(completion));
    }
    void cardLoadThumbnailImageWithCompletionHandler(const std::shared_ptr<ZEQCard>& card, ImageCompletion completion) override
    {
        answerImage("thumbnail", card, std::move(completion));
    }
    void cardLoadResultImageWithCompletionHandler(const std::shared_ptr<ZEQCard>& card, ImageCompletion completion) override
    {
        answerImage("result", card, std::move(completion));
    }
    void cardUpdateWithImageCompletionHandler(const std::shared_ptr<ZEQCard>& card, const ZEQImage&, ErrorCompletion completion) override
    {
        answerUpdate("update-image", card, std::move(completion));
    }
    void cardUpdateLocalizedTermCompletionHandler(const std::shared_ptr<ZEQCard>& card, const std::optional<std::string>& term,
                                                  ErrorCompletion completion) override
    {
        terms.push_back(term);
        answerUpdate("update-term", card, std::move(completion));
    }

    // Requests in the order they arrive, as the kind and the card's identifier, such as image:A1.
    std::vector<std::string> requests;
    // An entry of nullopt is a request that gave no term, which differs from having no entry at
    // all.
    std::vector<std::optional<std::string>> terms;
    // What the next updates answer: nullopt for success, otherwise the error.
    std::optional<ZEQError> updateAnswer;

private:
    void answerImage(const char* what, const std::shared_ptr<ZEQCard>& card, ImageCompletion completion)
    {
        requests.push_back(std::string(what) + ":" + card->cardIdentifier());
        ZEQQueue::main().async([completion = std::move(completion)] { completion(ZEQImage::make(2, 3), std::nullopt); });
    }
    void answerUpdate(const char* what, const std::shared_ptr<ZEQCard>& card, ErrorCompletion completion)
    {
        requests.push_back(std::string(what) + ":" + card->cardIdentifier());
        // The answer is copied when the request is made, so setting updateAnswer later does not
        // alter one that is already queued.
        ZEQQueue::main().async([completion = std::move(completion), answer = updateAnswer] { completion(answer); });
    }
};

// Records the order in which card notifications and completions arrive.
class EventLog {
public:
    explicit EventLog(const std::shared_ptr<ZEQCard>& card)
    {
        for (const char* name : {ZECardImageDidChangeNotification, ZECardLocalizedTermDidChangeNotification}) {
            // Passing the card limits the observer to posts about that card. The block captures
            // this, so the log has to stay where it was built.
            m_tokens.push_back(
                ZEQNotificationCenter::defaultCenter().addObserverForName(name, card.get(), m_owner, [this](const ZEQNotification& note) {
                    EXPECT_TRUE(ZEQQueue::isMainThread());
                    events.push_back(note.name);
                }));
        }
    }
    // Public, so that a test can put its own entries between the notifications.
    std::vector<std::string> events;

private:
    // Made only to be handed over as the owner of the observers; its value is never read.
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
    std::vector<ZEQObserverToken> m_tokens;
};

} // namespace

TEST(ZEQCard, TheDeckTypeDecidesWhatMayChange)
{
    struct Case {
        ZEQDeckType type;
        bool image;
        bool term;
    };
    // An unknown type allows as little as a default deck, and a scavenger hunt lets the image
    // change but not the term.
    const Case cases[] = {
        {ZEQDeckTypeUnknown, false, false},
        {ZEQDeckTypeDefault, false, false},
        {ZEQDeckTypeScavengerHunt, true, false},
        {ZEQDeckTypeCustom, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto card = ZEQCard::cardWithImageURL("/d/Cards/A1.jpg", "Cat", "A1", c.type);
        EXPECT_EQ(card->canUpdateImage(), c.image);
        EXPECT_EQ(card->canUpdateLocalizedTerm(), c.term);
        EXPECT_EQ(card->deckType(), c.type);
    }
    EXPECT_EQ(ZEQCard::cardFileExtensionJPG(), "jpg");
    EXPECT_EQ(ZEQCard::cardFileExtensionPNG(), "png");
}

TEST(ZEQCard, ThumbnailLiesBesideTheImageAndTheDescriptionNamesTermAndFile)
{
    struct Case {
        std::optional<std::string> image;
        std::optional<std::string> thumbnail;
    };
    // Only the last dot starts the extension, so big.cat.png becomes big.cat-thumb.png. Without an
    // extension the suffix simply ends the name, and a card without an image has no thumbnail path
    // either.
    const Case cases[] = {
        {"/deck/UserContents/Cards/A1.jpg", "/deck/UserContents/Cards/Thumbnails/A1-thumb.jpg"},
        {"/deck/Contents/Cards/big.cat.png", "/deck/Contents/Cards/Thumbnails/big.cat-thumb.png"},
        {"/deck/Cards/plain", "/deck/Cards/Thumbnails/plain-thumb"},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image.value_or("(none)"));
        EXPECT_EQ(ZEQCard::cardWithImageURL(c.image, "", "x", ZEQDeckTypeDefault)->thumbnailImageURL(), c.thumbnail);
    }

    auto card = ZEQCard::cardWithImageURL("/deck/Cards/A1.jpg", "Cat", "A1", ZEQDeckTypeDefault);
    std::string description = card->description();
    // The address differs from run to run, so the text is checked in two pieces around it; rfind
    // from position 0 tests for a prefix.
    EXPECT_EQ(description.rfind("<ZEQCard: 0x", 0), 0u) << description;
    EXPECT_NE(description.find("> - term: 'Cat' -> image file: 'A1.jpg'"), std::string::npos) << description;
}

TEST(ZEQCard, ImageLoadsGoToTheDelegateAndAnswerOnTheMainQueue)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto card = ZEQCard::cardWithImageURL("/d/A1.jpg", "Cat", "A1", ZEQDeckTypeDefault, delegate);
    int answers = 0;
    // Each load gets its own copy of this lambda, but the counter is captured by reference, so all
    // three add to the same number.
    auto count = [&](ZEQImage image, std::optional<ZEQError> error) {
        EXPECT_TRUE(ZEQQueue::isMainThread());
        EXPECT_FALSE(image.isNull());
        EXPECT_FALSE(error);
        ++answers;
    };
    card->loadImageWithCompletionHandler(count);
    card->loadThumbnailImageWithCompletionHandler(count);
    card->loadResultImageWithCompletionHandler(count);
    ZEQ_WAIT_UNTIL(answers == 3);
    EXPECT_EQ(delegate->requests, (std::vector<std::string>{"image:A1", "thumbnail:A1", "result:A1"}));

    // A card that outlived its deck answers no image instead of never.
    delegate.reset();
    bool answered = false;
    card->loadImageWithCompletionHandler([&](ZEQImage image, std::optional<ZEQError> error) {
        EXPECT_TRUE(image.isNull());
        EXPECT_FALSE(error);
        answered = true;
    });
    ZEQ_WAIT_UNTIL(answered);
}

TEST(ZEQCard, AStoredChangeIsAnnouncedBeforeTheCallerHearsOfIt)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto card = ZEQCard::cardWithImageURL("/d/A1.jpg", "Cat", "A1", ZEQDeckTypeCustom, delegate);
    EventLog log(card);

    // Each change is awaited before the next begins, which fixes the order of the entries in the
    // log.
    bool done = false;
    card->updateWithImage(ZEQImage::make(4, 4), [&](std::optional<ZEQError> error) {
        EXPECT_FALSE(error);
        log.events.push_back("image-completion");
        done = true;
    });
    ZEQ_WAIT_UNTIL(done);
    done = false;
    // Giving no term is a valid change as well: it reaches the delegate as nullopt and is
    // announced like any other.
    card->updateWithLocalizedTerm(std::nullopt, [&](std::optional<ZEQError> error) {
        EXPECT_FALSE(error);
        log.events.push_back("term-completion");
        done = true;
    });
    ZEQ_WAIT_UNTIL(done);
    EXPECT_EQ(log.events, (std::vector<std::string>{ZECardImageDidChangeNotification, "image-completion",
                                                    ZECardLocalizedTermDidChangeNotification, "term-completion"}));
    EXPECT_EQ(delegate->terms, (std::vector<std::optional<std::string>>{std::nullopt}));

    // A change the deck could not store is passed on and announced nowhere; no completion is needed.
    delegate->updateAnswer = NSError::errorWithZEQErrorCode(ZEQDeckErrorCodeFileWritingFailed);
    done = false;
    card->updateWithLocalizedTerm("Dog", [&](std::optional<ZEQError> error) {
        // When this fails it leaves only the completion, so done stays false and the wait below
        // reports it too.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, ZEQDeckErrorCodeFileWritingFailed);
        done = true;
    });
    card->updateWithLocalizedTerm("Dog", nullptr);
    ZEQ_WAIT_UNTIL(done);
    // The wait ends with the first answer, while that of the second change may still be queued.
    // Draining lets it finish, so a wrong notification would show in the count.
    ZEQQueue::drainMain();
    // Still the four entries of the two changes that succeeded.
    EXPECT_EQ(log.events.size(), 4u);
}

TEST(ZEQCard, ARefusedChangeAnswersAtOnceOnTheCallersThreadAndPostsNothing)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    struct Case {
        const char* name;
        ZEQDeckType type;
        bool image; // else the term
        bool withDelegate;
    };
    // The first three are refused for their type although a delegate is there. The last is of a
    // type that allows the change but has no deck to store it.
    const Case cases[] = {
        {"term-of-a-default-deck", ZEQDeckTypeDefault, false, true},
        {"term-of-a-scavenger-hunt-deck", ZEQDeckTypeScavengerHunt, false, true},
        {"image-of-a-default-deck", ZEQDeckTypeDefault, true, true},
        {"term-of-a-card-whose-deck-is-gone", ZEQDeckTypeCustom, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Left empty, it stands for a deck that has gone away.
        std::weak_ptr<ZEQCardDelegateProtocol> weak;
        if (c.withDelegate)
            weak = delegate;
        auto card = ZEQCard::cardWithImageURL("/d/A1.jpg", "Cat", "A1", c.type, weak);
        EventLog log(card);
        std::optional<ZEQError> answer;
        bool answered = false;
        // Asked from a background thread, the answer comes on that same thread before the call returns.
        std::thread caller([&] {
            auto callerThread = std::this_thread::get_id();
            auto completion = [&](std::optional<ZEQError> error) {
                EXPECT_EQ(std::this_thread::get_id(), callerThread);
                answer = std::move(error);
                answered = true;
            };
            if (c.image)
                card->updateWithImage(ZEQImage::make(1, 1), completion);
            else
                card->updateWithLocalizedTerm("Dog", completion);
            // Checked on the calling thread right after the call, so an answer sent through a
            // queue would come too late to pass.
            EXPECT_TRUE(answered);
        });
        // After the join the thread's writes can be read here without a race.
        caller.join();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->domain, "ZEQCardError");
        // One domain and code serve all four rows, whether the type or the absent deck is the
        // reason.
        EXPECT_EQ(answer->code, 40960);
        EXPECT_TRUE(answer->userInfo.empty());
        card->updateWithLocalizedTerm("Dog", nullptr); // no completion: nothing to answer
        // Gives a notification posted through the main queue the chance to arrive before the log
        // is found empty.
        ZEQQueue::drainMain();
        EXPECT_TRUE(log.events.empty());
        EXPECT_EQ(card->localizedTerm(), "Cat");
    }
    // Looked at once after all rows: the card turns these changes down by itself and never asks
    // its delegate.
    EXPECT_TRUE(delegate->requests.empty());
}
