/*
 * Checks how the deck manager fetches word lists for the on air mode and applies them to decks.
 * OnAirWordsHost sets up a temporary host folder, a test server for it, a manager and a presenter
 * that records alerts; a test writes a list there, asks for an update and then looks at the
 * answer, the alerts, the request count and the deck's cards. In the Word edition the listed words
 * replace the cards, while in the Tamlo edition they select and order the deck's own cards. The
 * last test updates all decks of a catalogue in one call.
 */
#include "ZEQContentHostTestSupport.h"
#include "ZEQDeckCardsTestSupport.h"

#include "ZEQScriptedReachability.h"

#include <filesystem>

using namespace ZEQContentHostTest;
using ZEQCardsTest::DeckBuilder;
using ZEQCardsTest::identifiers;
using ZEQCardsTest::loadCards;
using ZEQCardsTest::ScopedOnAir;
using ZEQCardsTest::terms;
using Strings = std::vector<std::string>;

namespace {

// The screens' side of the alerts, as a test sees it: every alert shown, in order, and the answers
// the test has scripted by title (tapped on the main queue as soon as the alert is up).
class RecordingAlertPresenter final : public ZEQOnAirAlertPresenter {
public:
    // Keeps what was shown together with what happened to it later, so a test can still inspect an
    // alert after it has been dismissed.
    struct Alert final : ZEQOnAirAlert {
        std::string title;
        std::optional<std::string> message;
        std::optional<std::string> cancelButtonTitle;
        Strings otherButtonTitles;
        bool shownOnMainThread = false;
        bool dismissed = false;
        bool dismissedAnimated = false;
        void dismissAnimated(bool animated) override
        {
            dismissed = true;
            dismissedAnimated = animated;
        }
    };

    std::shared_ptr<ZEQOnAirAlert> showAlertWithTitle(const std::string& title, const std::optional<std::string>& message,
                                                      const std::optional<std::string>& cancelButtonTitle, const Strings& otherButtonTitles,
                                                      std::function<void(long buttonIndex)> callback) override
    {
        auto alert = std::make_shared<Alert>();
        alert->title = title;
        alert->message = message;
        alert->cancelButtonTitle = cancelButtonTitle;
        alert->otherButtonTitles = otherButtonTitles;
        alert->shownOnMainThread = ZEQQueue::isMainThread();
        alerts.push_back(alert);
        // The answer is posted, not called directly, so the caller has its alert object back
        // before the callback runs. An alert without a scripted title is just recorded and stays
        // unanswered.
        if (auto answer = answers.find(title); answer != answers.end() && callback)
            ZEQQueue::main().async([callback, index = answer->second] { callback(index); });
        return alert;
    }

    Strings titles() const
    {
        Strings result;
        for (const auto& alert : alerts)
            result.push_back(alert->title);
        return result;
    }

    std::vector<std::shared_ptr<Alert>> alerts;
    // Maps an alert title to the index of the button to tap: 0 is the cancel button and 1 the
    // first of the other buttons.
    std::map<std::string, long> answers;
};

// Cards are pairs of identifier and English term. The title gets " Deck" appended to the name, so
// a test can tell which of the two is used: "Birds" finds Birds.txt, while the alert speaks of
// "Birds Deck".
DeckBuilder wordDeck(const std::string& name, const std::vector<std::pair<std::string, std::string>>& cards,
                     ZEQDeckType type = ZEQDeckTypeDefault)
{
    DeckBuilder builder(type, name);
    builder.contentsTerms(cards);
    ZEQDeckTest::writeText(builder.path() + "/Contents/en.lproj/Deck.strings", "\"DeckTitle\" = \"" + name + " Deck\";\n");
    return builder;
}

// A deck of the Tamlo edition whose five cards carry images and English terms.
DeckBuilder tamloDeck(const std::string& name = "Wumbleford")
{
    DeckBuilder builder = wordDeck(name, {{"c1", "Apple"}, {"c2", "Pear"}, {"c3", "Plum"}, {"c4", "Fig"}, {"c5", "Banana"}});
    for (const char* file : {"c1.jpg", "c2.jpg", "c3.jpg", "c4.jpg", "c5.jpg"})
        builder.cardFile(file);
    return builder;
}

// Relative to the host folder. The server counts the same file under this path with a leading
// slash.
const char* kWumblefordList = "s/k8wq2ntf5vyrb7e/Wumbleford.txt";

// An empty message is a valid answer, meaning no complaint, so done has to tell it apart from no
// answer yet.
struct Answer {
    bool done = false;
    std::optional<std::string> message;
};

// A content host with the word lists and a manager whose decks the test adds itself.
class OnAirWordsHost {
public:
    explicit OnAirWordsHost(ZEQEdition edition)
        : container(edition)
        , host(ZEQTest::makeTemporaryFolder("onair-host"))
        , server(host, ZEQTest::fixturesPath() + "/support", host + "-requests.log")
        , contentHost("BROVIX_CONTENT_HOST", server.baseURL())
        , manager(ZEQDeckManager::init())
        , presenter(std::make_shared<RecordingAlertPresenter>())
    {
        manager->setOnAirAlertPresenter(presenter);
    }
    // The flag is static and would otherwise carry over into the next test.
    ~OnAirWordsHost() { ZEQOnAirHelper::setIsOnAirVersion(false); }

    void writeList(const std::string& path, const std::string& text) { ZEQDeckTest::writeText(host + "/" + path, text); }

    // A loaded deck in the registry.
    std::shared_ptr<ZEQDeck> addDeck(const DeckBuilder& builder)
    {
        auto deck = builder.makeLoadedDeck();
        manager->addDeck(deck, false);
        return deck;
    }

    // The Tamlo deck "Wumbleford" in the registry, after the list on the host has chosen its cards.
    std::shared_ptr<ZEQDeck> addWumblefordWithList(const std::string& list)
    {
        auto deck = addDeck(tamloDeck());
        writeList(kWumblefordList, list);
        // This first download counts as one request, so tests that start from here expect a total
        // of 2 after the next one.
        EXPECT_EQ(update(deck).message, std::nullopt);
        EXPECT_TRUE(deck->hasCustomWordOrder());
        return deck;
    }

    // Runs one update to its end and returns the message handed to the completion, which is empty
    // unless the request was turned away. A missing list or a failed write is told by an alert and
    // leaves the message empty.
    Answer update(const std::shared_ptr<ZEQDeck>& deck)
    {
        Answer answer;
        manager->updateOnAirDeck(deck, [&](std::optional<std::string> message) {
            EXPECT_TRUE(ZEQQueue::isMainThread());
            answer = {true, std::move(message)};
        });
        EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return answer.done; }, 30.0)) << "the word-list update never completed";
        // The alerts that follow the download are handed to the main queue before the answer.
        ZEQQueue::runMainUntil([] { return false; }, 0.02);
        return answer;
    }

    // The order of these members matters, as they are built from top to bottom: the server needs
    // the host folder, the environment setting needs the server's address, and the manager is
    // created once that setting is in place. They are torn down in reverse, so the manager member
    // is released before the server stops.
    ZEQTest::ScriptedReachability network;
    ZEQTest::TemporaryContainer container;
    std::string host;
    ZEQTest::HTTPTestServer server;
    ScopedEnvironment contentHost;
    std::shared_ptr<ZEQDeckManager> manager;
    std::shared_ptr<RecordingAlertPresenter> presenter;
};

} // namespace

TEST(ZEQDeckManagerOnAirWords, ListAddressesAreSettingsThatDefaultToTheContentHost)
{
    ScopedEnvironment contentHost("BROVIX_CONTENT_HOST", "http://127.0.0.1:8765/");
    struct Case {
        const char* name;
        // Empty means the environment variable is not set by this case, which is different from
        // setting it to something unusable.
        std::optional<std::string> wordsHost;
        std::optional<std::string> fileHost;
        std::string wordsBase;
        std::string wumbleford;
    };
    // The base addresses come with and without a trailing slash, yet exactly one slash may appear
    // before the path. In the last case neither value is a web address, so both results fall back
    // to the content host.
    const Case cases[] = {
        {"defaults", std::nullopt, std::nullopt, "http://127.0.0.1:8765/brovix-onair",
         "http://127.0.0.1:8765/s/k8wq2ntf5vyrb7e/Wumbleford.txt?dl=1"},
        {"own hosts", "http://127.0.0.1:9001", "https://files.example/", "http://127.0.0.1:9001/brovix-onair",
         "https://files.example/s/k8wq2ntf5vyrb7e/Wumbleford.txt?dl=1"},
        {"hosts that are no web addresses", "ftp://words.example/", "/etc/", "http://127.0.0.1:8765/brovix-onair",
         "http://127.0.0.1:8765/s/k8wq2ntf5vyrb7e/Wumbleford.txt?dl=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the ifs so that the settings last until the checks below have run and
        // are undone before the next case.
        std::optional<ScopedEnvironment> wordsHost, fileHost;
        if (c.wordsHost)
            wordsHost.emplace("BROVIX_ONAIR_WORDS_HOST", *c.wordsHost);
        if (c.fileHost)
            fileHost.emplace("BROVIX_FILE_HOSTING_HOST", *c.fileHost);
        EXPECT_EQ(ZEQDeckManager::onAirWordsBaseURL(), c.wordsBase);
        EXPECT_EQ(ZEQDeckManager::tamloWordListURLForDeckName("Wumbleford"), c.wumbleford);
        // Animals has no share link, so no choice of host can produce an address for it.
        EXPECT_EQ(ZEQDeckManager::tamloWordListURLForDeckName("Animals"), std::nullopt);
    }
}

TEST(ZEQDeckManagerOnAirWords, WordEditionListReplacesTheCardsOfItsDeckOnly)
{
    OnAirWordsHost env(ZEQEdition::Word);
    auto animals = env.addDeck(wordDeck("Animals", {{"cat", "Cat"}, {"dog", "Dog"}}));
    auto birds = env.addDeck(wordDeck("Birds", {{"owl", "Owl"}}));
    // Empty lines go, every kind of line break splits, and spaces stay part of a word.
    env.writeList("brovix-onair/Animals.txt", "Zebra\n\n \r\nMango\xE2\x80\xA8Kiwi\xC2\x85 Gnu \n");
    ZEQTest::LogCapture log;

    Answer answer;
    // Called directly instead of through update(), because the busy flag has to be seen between
    // the call and its completion.
    env.manager->updateOnAirDeck(animals, [&](std::optional<std::string> message) { answer = {true, std::move(message)}; });
    EXPECT_TRUE(env.manager->isUpdatingOnAirResources());
    ZEQ_WAIT_UNTIL(answer.done);
    ZEQQueue::runMainUntil([] { return false; }, 0.02);

    EXPECT_EQ(answer.message, std::nullopt);
    EXPECT_FALSE(env.manager->isUpdatingOnAirResources());
    // Traced through the list: the empty line after Zebra goes, the line holding one space stays
    // as " ", U+2028 splits Mango from Kiwi, and U+0085 splits Kiwi from " Gnu ", which keeps both
    // its spaces.
    EXPECT_EQ(animals->brovixOnAirEnglishWords(), (Strings{"Zebra", " ", "Mango", "Kiwi", " Gnu "}));
    EXPECT_EQ(birds->brovixOnAirEnglishWords(), std::nullopt);
    ASSERT_EQ(env.presenter->titles(), (Strings{"Downloading deck"}));
    const auto& downloading = *env.presenter->alerts.front();
    EXPECT_EQ(downloading.message, std::nullopt);
    // The progress alert has no button at all, so the user cannot close it and the manager has to
    // dismiss it.
    EXPECT_EQ(downloading.cancelButtonTitle, std::nullopt);
    EXPECT_TRUE(downloading.otherButtonTitles.empty());
    EXPECT_TRUE(downloading.shownOnMainThread);
    EXPECT_TRUE(downloading.dismissed && downloading.dismissedAnimated);
    EXPECT_TRUE(log.contains("saved deck "));
    EXPECT_EQ(env.server.requestCount("/brovix-onair/Animals.txt"), 1);

    // The words take the place of the cards on a Da Rud device; the other deck keeps its own.
    ScopedOnAir onAir(true);
    EXPECT_EQ(terms(loadCards(animals)), (Strings{"Zebra", " ", "Mango", "Kiwi", " Gnu "}));
    EXPECT_EQ(terms(loadCards(birds)), (Strings{"Owl"}));
}

TEST(ZEQDeckManagerOnAirWords, DeckWithoutUsableListShowsNoWordsAndKeepsItsStoredWords)
{
    struct Case {
        const char* name;
        std::optional<std::string> list;
    };
    const Case cases[] = {
        {"no list on the host", std::nullopt},
        {"empty list", ""},
        {"only line breaks", "\n\r\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case, so alerts and lists of one case cannot leak into the next.
        OnAirWordsHost env(ZEQEdition::Word);
        auto birds = env.addDeck(wordDeck("Birds", {{"owl", "Owl"}}));
        // Stored words from an earlier update; a list that yields nothing must not wipe them.
        birds->setBrovixOnAirEnglishWords({"Old"});
        if (c.list)
            env.writeList("brovix-onair/Birds.txt", *c.list);

        auto answer = env.update(birds);

        EXPECT_EQ(answer.message, std::nullopt);
        EXPECT_FALSE(env.manager->isUpdatingOnAirResources());
        EXPECT_EQ(birds->brovixOnAirEnglishWords(), Strings{"Old"});
        // The answer stays empty here, so this second alert is the only sign that nothing was
        // found.
        ASSERT_EQ(env.presenter->titles(), (Strings{"Downloading deck", "No on air words found for the deck \"Birds Deck\""}));
        EXPECT_TRUE(env.presenter->alerts[0]->dismissed);
        const auto& noWords = *env.presenter->alerts[1];
        EXPECT_EQ(noWords.message, std::nullopt);
        EXPECT_EQ(noWords.cancelButtonTitle, "OK");
        EXPECT_TRUE(noWords.shownOnMainThread);
    }
}

TEST(ZEQDeckManagerOnAirWords, RequestsThatCannotRunAnswerWithAMessageAndFetchNothing)
{
    OnAirWordsHost env(ZEQEdition::Word);
    auto animals = env.addDeck(wordDeck("Animals", {{"cat", "Cat"}}));
    auto custom = env.addDeck(wordDeck(ZEQCardsTest::customDeckName(), {{"a", "A"}}, ZEQDeckTypeCustom));
    auto hunt = env.addDeck(wordDeck("Hunt", {{"a", "A"}}, ZEQDeckTypeScavengerHunt));
    auto offered = env.addDeck(wordDeck("Offered", {{"a", "A"}}));
    // The deck is loaded and registered, so its state alone is the reason for turning it away.
    offered->setDeckState(ZEQDeckStateObtainable);
    env.writeList("brovix-onair/Animals.txt", "Zebra\n");
    ZEQTest::LogCapture log;

    struct Case {
        const char* name;
        std::shared_ptr<ZEQDeck> deck;
        std::string message;
        const char* logged;
    };
    const Case cases[] = {
        {"custom deck", custom, "Can't update custom deck for on air mode", nullptr},
        {"scavenger hunt", hunt, "Can't update scavenger hunt deck for on air mode", "can't update scavenger hunt deck for on air mode"},
        {"not playable", offered, "Skipping deck Offered Deck cause it's not in the playable state",
         "cause it's not in the playable state (current :"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(env.update(c.deck).message, c.message);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
    // The refusal comes before the progress alert and before any request, so neither may show a
    // trace of the three cases.
    EXPECT_TRUE(env.presenter->alerts.empty());
    EXPECT_EQ(env.server.totalRequestCount(), 0);

    // A second request while a download runs is turned away at once.
    Answer first;
    env.manager->updateOnAirDeck(animals, [&](std::optional<std::string> message) { first = {true, std::move(message)}; });
    Answer second;
    // The main queue has not run since the first call, so that update is still under way. Its list
    // exists on the host, and the single request counted below shows that the second call neither
    // fetched again nor disturbed the first.
    env.manager->updateOnAirDeck(animals, [&](std::optional<std::string> message) { second = {true, std::move(message)}; });
    ZEQ_WAIT_UNTIL(first.done && second.done);
    EXPECT_EQ(second.message, "Already updating on air resources");
    EXPECT_TRUE(log.contains("already updating on air resources"));
    EXPECT_EQ(first.message, std::nullopt);
    EXPECT_EQ(env.server.requestCount("/brovix-onair/Animals.txt"), 1);
}

TEST(ZEQDeckManagerOnAirWords, TamloListChoosesAndOrdersTheDecksOwnCardsAndNamesUnmatchedWords)
{
    OnAirWordsHost env(ZEQEdition::Tamlo);
    auto wumbleford = env.addDeck(tamloDeck());
    // Plum and Apple match cards c3 and c1. Kiwi is on no card, and "Banana " does not match
    // Banana (c5) because of its trailing space. The empty line is dropped and not reported as
    // unmatched.
    env.writeList(kWumblefordList, "Plum\nApple\nKiwi\n\nBanana \n");

    auto answer = env.update(wumbleford);

    EXPECT_EQ(answer.message, std::nullopt);
    EXPECT_FALSE(env.manager->isUpdatingOnAirResources());
    ASSERT_EQ(env.presenter->titles(), (Strings{"Downloading deck", "Couldn't find matches for some words."}));
    EXPECT_TRUE(env.presenter->alerts[0]->dismissed);
    const auto& unmatched = *env.presenter->alerts[1];
    // The quotes around each word make a stray space visible, as in "Banana ".
    EXPECT_EQ(unmatched.message, "Please check for typos such as leading/trailing spaces etc. in either the custom list or in the "
                                 "original word list. The words are: \"Kiwi\", \"Banana \"");
    EXPECT_EQ(unmatched.cancelButtonTitle, "OK");
    EXPECT_EQ(env.server.requestCount("/s/k8wq2ntf5vyrb7e/Wumbleford.txt"), 1);
    EXPECT_TRUE(wumbleford->hasCustomWordOrder());
    ScopedOnAir onAir(true);
    // The order is that of the list, not of the deck, and cards the list does not name (c2, c4,
    // c5) are left out.
    EXPECT_EQ(identifiers(loadCards(wumbleford)), (Strings{"c3", "c1"}));
}

TEST(ZEQDeckManagerOnAirWords, TamloDeckWithAListAsksWhetherToRemoveItOrDownloadAnew)
{
    OnAirWordsHost env(ZEQEdition::Tamlo);
    ScopedOnAir onAir(true);
    // Fig is c4 and Pear is c2. The stored list is what makes the next update ask first instead of
    // downloading at once.
    auto wumbleford = env.addWumblefordWithList("Fig\nPear\n");
    ASSERT_EQ(identifiers(loadCards(wumbleford)), (Strings{"c4", "c2"}));
    const std::string question = "A list of custom words already exists";

    // "Download" fetches the list again.
    env.presenter->alerts.clear();
    // Index 1 is the first button after the cancel button, here "Download".
    env.presenter->answers[question] = 1;
    env.writeList(kWumblefordList, "Apple\n");
    EXPECT_EQ(env.update(wumbleford).message, std::nullopt);
    // The question comes first; the progress alert appears only once "Download" has been chosen.
    ASSERT_EQ(env.presenter->titles(), (Strings{question, "Downloading deck"}));
    const auto& asked = *env.presenter->alerts.front();
    EXPECT_EQ(asked.message, "Do you want to remove it to see the complete deck or download a new one?");
    EXPECT_EQ(asked.cancelButtonTitle, "Remove");
    EXPECT_EQ(asked.otherButtonTitles, Strings{"Download"});
    EXPECT_EQ(env.server.requestCount("/s/k8wq2ntf5vyrb7e/Wumbleford.txt"), 2);
    // The new list replaces the old one completely: c4 and c2 are gone and only Apple's card is
    // left.
    EXPECT_EQ(identifiers(loadCards(wumbleford)), Strings{"c1"});

    // "Remove" takes the list away without a download: the whole deck plays again.
    env.presenter->alerts.clear();
    env.presenter->answers[question] = 0;
    EXPECT_EQ(env.update(wumbleford).message, std::nullopt);
    // No progress alert follows, and the request count below stays at 2 although the host still
    // offers a list.
    EXPECT_EQ(env.presenter->titles(), Strings{question});
    EXPECT_FALSE(env.manager->isUpdatingOnAirResources());
    EXPECT_EQ(env.server.requestCount("/s/k8wq2ntf5vyrb7e/Wumbleford.txt"), 2);
    EXPECT_FALSE(wumbleford->hasCustomWordOrder());
    EXPECT_EQ(identifiers(wumbleford->cards()), (Strings{"c1", "c2", "c3", "c4", "c5"}));
}

TEST(ZEQDeckManagerOnAirWords, WithoutScreensTheQuestionIsAnsweredWithDownload)
{
    OnAirWordsHost env(ZEQEdition::Tamlo);
    ScopedOnAir onAir(true);
    auto wumbleford = env.addWumblefordWithList("Fig\n");
    // The fixture keeps its own presenter, but the manager now has nobody to ask. The update must
    // still complete and not wait for a tap that cannot come.
    env.manager->setOnAirAlertPresenter(nullptr);
    env.writeList(kWumblefordList, "Plum\n");
    ZEQTest::LogCapture log;

    EXPECT_EQ(env.update(wumbleford).message, std::nullopt);
    EXPECT_EQ(env.server.requestCount("/s/k8wq2ntf5vyrb7e/Wumbleford.txt"), 2);
    // Plum is c3, so the new list was fetched and has replaced Fig (c4).
    EXPECT_EQ(identifiers(loadCards(wumbleford)), Strings{"c3"});
    EXPECT_TRUE(log.contains("no alert presenter for \"A list of custom words already exists\""));
}

TEST(ZEQDeckManagerOnAirWords, TamloDeckWithoutShareLinkFindsNoWords)
{
    OnAirWordsHost env(ZEQEdition::Tamlo);
    auto animals = env.addDeck(tamloDeck("Animals"));
    ZEQTest::LogCapture log;

    EXPECT_EQ(env.update(animals).message, std::nullopt);
    // The progress alert is shown even though there is no address to fetch from; the request count
    // of 0 below confirms that nothing was sent.
    EXPECT_EQ(env.presenter->titles(), (Strings{"Downloading deck", "No on air words found for the deck \"Animals Deck\""}));
    EXPECT_TRUE(log.contains("no entry for deck '" + animals->deckIdentifier() + "'"));
    EXPECT_EQ(env.server.totalRequestCount(), 0);
    EXPECT_FALSE(animals->hasCustomWordOrder());
}

TEST(ZEQDeckManagerOnAirWords, TamloListThatCannotBeStoredIsShownAsAnError)
{
    OnAirWordsHost env(ZEQEdition::Tamlo);
    DeckBuilder builder = tamloDeck();
    auto wumbleford = env.addDeck(builder);
    // A file where the deck keeps its own contents: the list cannot be written there.
    ZEQDeckTest::writeText(builder.path() + "/UserContents", "not a folder");
    env.writeList(kWumblefordList, "Fig\n");

    // The failed write does not reach the completion as a message; it is reported by the alert
    // alone.
    EXPECT_EQ(env.update(wumbleford).message, std::nullopt);
    ASSERT_EQ(env.presenter->titles(), (Strings{"Downloading deck", "Error while updating Da Rud words"}));
    const auto& error = *env.presenter->alerts[1];
    ASSERT_TRUE(error.message);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix and leaves the domain and details of the error open.
    EXPECT_EQ(error.message->rfind("Error: Error Domain=", 0), 0u) << *error.message;
    EXPECT_EQ(error.cancelButtonTitle, "OK");
    // A failure must release the busy flag too, or later updates would be refused as already
    // running.
    EXPECT_FALSE(env.manager->isUpdatingOnAirResources());
}

// Every deck at once, against the content host's catalogue.
class ZEQDeckManagerOnAirDecks : public ContentHost {
protected:
    ZEQTest::ScriptedReachability network;
};

TEST_F(ZEQDeckManagerOnAirDecks, AllDecksAtOnceDownloadsOfferedDecksAndNamesThoseWithoutList)
{
    startUp();
    for (const char* name : {"Animals", "Birds"}) {
        writeDeckArchive(std::string(name) + "-Preview.zip", 2);
        writeDeckArchive(std::string(name) + ".zip", 3);
    }
    writeCatalogueEntries({entryFor("Animals", "1.0"), entryFor("Birds", "1.0")});
    ASSERT_TRUE(runUpdate().success);
    // Only Animals gets a list, so Birds has to be the one reported as lacking words.
    ZEQDeckTest::writeText(hostFolder() + "/brovix-onair/Animals.txt", "Zebra\nMango\n");

    Strings begun;
    // Optional, so that a finished update with no names to report would differ from one that has
    // not finished.
    std::optional<Strings> withoutList;
    // The first handler gets the identifier of a deck whose download begins, the second runs once
    // at the end. Both write to locals of this test, so it has to wait for the end before it goes
    // on.
    manager->updateOnAirDecksWithDownloadBeginHandler([&](std::string identifier) { begun.push_back(std::move(identifier)); },
                                                      [&](Strings names) {
                                                          EXPECT_TRUE(ZEQQueue::isMainThread());
                                                          withoutList = std::move(names);
                                                      });
    EXPECT_TRUE(manager->isUpdatingOnAirResources());
    ZEQ_WAIT_UNTIL_TIMEOUT(withoutList.has_value(), 60);

    // The decks may begin in either order, so the identifiers are sorted before they are compared.
    std::sort(begun.begin(), begun.end());
    EXPECT_EQ(begun, (Strings{identifierFor("Animals"), identifierFor("Birds")}));
    // The report uses the plain name "Birds", whereas the begin handler was given identifiers.
    EXPECT_EQ(*withoutList, Strings{"Birds"});
    EXPECT_FALSE(manager->isUpdatingOnAirResources());
    auto animals = manager->deckWithIdentifier(identifierFor("Animals"));
    ASSERT_TRUE(animals);
    // The catalogue update only offered the deck; being playable now shows that the on air update
    // also downloaded it before giving it its words.
    EXPECT_EQ(animals->deckState(), ZEQDeckStatePlayable);
    EXPECT_EQ(animals->brovixOnAirEnglishWords(), (Strings{"Zebra", "Mango"}));
}
