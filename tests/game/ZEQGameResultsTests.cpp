/*
 * Checks what is kept of a finished round: the cards stored with their states, the counts and
 * header text drawn from them, the recorded movie passed along, and the colour and icons of each
 * state. Cards are placeholder pointers, compared by address and never looked into. Icons and
 * header text depend on process-wide settings, a shared environment and a table override, so two
 * scope guards install these for one test and undo them when it ends.
 */
#include "ZEQGameResults.h"

#include "ZEQAppEnvironment.h"
#include "ZEQLocalization.h"
#include "ZEQRecordedMovie.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The results never look inside a card, so a distinct stand-in pointer is enough to tell cards apart.
std::shared_ptr<ZEQCard> makeCard()
{
    auto holder = std::make_shared<int>(0);
    // The aliasing constructor shares ownership with the int but hands out its address as a card.
    // When the last copy goes, the int is freed and no ZEQCard destructor runs. The pointer must
    // never be dereferenced, and two cards are sure to differ only while both are alive.
    return std::shared_ptr<ZEQCard>(holder, reinterpret_cast<ZEQCard*>(holder.get()));
}

// Resources made of the state icons only, on a device of the given scale.
class IconResources {
public:
    explicit IconResources(double scale)
    {
        ZEQAppEnvironment::Options options;
        options.containerPath = ZEQTest::makeTemporaryFolder("icons-container");
        // The test program knows its fixture folder (BROVIX_TEST_FIXTURES); the support library does not.
        options.resourcesPath = std::string(BROVIX_TEST_FIXTURES) + "/game/fixtures/state-icons";
        options.deviceProfile.scale = scale;
        // Remember the old environment before replacing it, so that the destructor can put it back
        // for the tests that follow.
        m_previous = ZEQAppEnvironment::sharedPointer();
        ZEQAppEnvironment::setShared(std::make_shared<ZEQAppEnvironment>(options));
    }
    ~IconResources() { ZEQAppEnvironment::setShared(m_previous); }

private:
    // Declared first, so it starts capturing before the constructor body builds the environment
    // and stops only after the destructor body has restored the old one.
    ZEQTest::LogCapture m_quiet; // the icon folder has no Info.plist
    std::shared_ptr<ZEQAppEnvironment> m_previous;
};

// Replaces the Localizable table for the life of the object. The destructor clears the override
// rather than restoring an earlier one, so two of these must not overlap.
class LocalizableOverride {
public:
    explicit LocalizableOverride(ZEQLocalization::Table table) { ZEQLocalization::setTableOverride("Localizable", std::move(table)); }
    ~LocalizableOverride() { ZEQLocalization::setTableOverride("Localizable", std::nullopt); }
};

} // namespace

TEST(ZEQGameResults, StoresResultsInOrderAndCountsGuessedAndPassedCards)
{
    ZEQGameResults results;
    EXPECT_TRUE(results.cardResults().empty());
    EXPECT_EQ(results.correctCards(), 0u);
    EXPECT_EQ(results.passedCards(), 0u);
    EXPECT_FALSE(results.recordedMovieURL());
    EXPECT_FALSE(results.wasShared());

    std::vector<std::shared_ptr<ZEQCard>> cards = {makeCard(), makeCard(), makeCard(), makeCard(), makeCard()};
    const ZEQGuessedState states[] = {ZEQGuessedStateCorrect, ZEQGuessedStatePass, ZEQGuessedStateCorrect, ZEQGuessedStateCorrect,
                                      ZEQGuessedStateTimeUp};
    for (std::size_t i = 0; i < cards.size(); ++i)
        results.storeResult(states[i], cards[i]);

    ASSERT_EQ(results.cardResults().size(), 5u);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results.cardResults()[i]->card(), cards[i]);
        EXPECT_EQ(results.cardResults()[i]->state(), states[i]);
    }
    EXPECT_EQ(results.correctCards(), 3u);
    EXPECT_EQ(results.passedCards(), 1u) << "a timed-out card counts nowhere";
}

// The results carry the movie's one owner, the one the game made when the writer had finished:
// the deck screen saves and removes the file through it, never through a second owner of the path.
TEST(ZEQGameResults, CarryTheOwnerOfTheMovieTheyWereGiven)
{
    ZEQGameResults results;
    const std::string path = ZEQTest::makeTemporaryFolder("results-movie") + "/round.m4v";
    auto movie = ZEQRecordedMovie::make(path);
    results.setRecordedMovie(movie);
    EXPECT_EQ(results.recordedMovie(), movie);
    EXPECT_EQ(results.recordedMovieURL(), std::optional<std::string>(path));
    // Asked through the results' pointer and read back through the test's own, which works only if
    // both name one object.
    results.recordedMovie()->remove();
    EXPECT_TRUE(movie->isRemovalAsked());

    results.setRecordedMovie(nullptr);
    EXPECT_FALSE(results.recordedMovieURL()) << "a round without a recording";
}

TEST(ZEQGameResults, AResultWithoutACardIsRefusedAndLogged)
{
    ZEQGameResults results;
    results.storeResult(ZEQGuessedStatePass, makeCard());
    // Capturing starts after the valid store, so the exact comparison below covers just the lines
    // of the refused call.
    ZEQTest::LogCapture log;
    results.storeResult(ZEQGuessedStateCorrect, nullptr);

    EXPECT_EQ(results.cardResults().size(), 1u);
    EXPECT_EQ(results.correctCards(), 0u);
    EXPECT_EQ(results.passedCards(), 1u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ZEQGameResults::storeResult: Error currently no card to store as result."}));
}

TEST(ZEQGameResults, HeaderTextFollowsTheNumberOfGuessedCards)
{
    struct Case {
        int guessed;
        bool exclamation;
        const char* expected;
    };
    const Case cases[] = {
        {0, false, "No pictures guessed"}, {0, true, "No pictures guessed!"}, {1, false, "1 picture guessed"},
        {1, true, "1 picture guessed!"},   {2, false, "2 pictures guessed"},  {12, true, "12 pictures guessed!"},
    };
    // An empty table translates no key, so the expected English must come from the texts used when
    // a translation is absent.
    LocalizableOverride english({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ZEQGameResults results;
        for (int i = 0; i < c.guessed; ++i)
            results.storeResult(ZEQGuessedStateCorrect, makeCard());
        // One passed card in each case shows that the number is of guessed cards, not stored ones:
        // the case of 12 stores 13 cards and must still say 12.
        results.storeResult(ZEQGuessedStatePass, makeCard());
        EXPECT_EQ(results.cardsGuessedWithExclamation(c.exclamation), c.expected);
    }
}

TEST(ZEQGameResults, TranslatedHeaderIsFilledInWithoutBeingUsedAsAFormat)
{
    // Only %u is to be replaced by the number. In a printf-style call, %s and %n would use
    // arguments nobody passed, so three guessed cards must give "%s%n 3 Bilder erraten" with the
    // first two marks untouched.
    LocalizableOverride german(
        {{"ResultHeaderManyPicsGuessed", "%s%n %u Bilder erraten"}, {"ResultHeaderOnePicGuessed", "1 Bild erraten"}});
    ZEQGameResults results;
    results.storeResult(ZEQGuessedStateCorrect, makeCard());
    EXPECT_EQ(results.cardsGuessedWithExclamation(true), "1 Bild erraten!");
    results.storeResult(ZEQGuessedStateCorrect, makeCard());
    results.storeResult(ZEQGuessedStateCorrect, makeCard());
    EXPECT_EQ(results.cardsGuessedWithExclamation(false), "%s%n 3 Bilder erraten");
}

TEST(ZEQCardResult, ColoursAndIconsOfEachGuessedState)
{
    struct Case {
        // An int rather than the enum, so the cases can also hold -1 and 3, which have no colour
        // or icon.
        int state;
        bool known;
        double red, green, blue;
        int iconPixelWidth, videoIconPixelWidth; // the fixture icons differ in width
    };
    const Case cases[] = {
        {0, true, 0.01953125, 0.765625, 0, 2, 8},
        {1, true, 1.0, 0.4921875, 0, 4, 10},
        {2, true, 0.765625, 0, 0, 6, 12},
        {-1, false, 0, 0, 0, 0, 0},
        {3, false, 0, 0, 0, 0, 0},
    };
    IconResources resources(1.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        auto state = static_cast<ZEQGuessedState>(c.state);
        auto color = ZEQCardResult::colorForGuessedState(state);
        ZEQImage icon = ZEQCardResult::imageForGuessedState(state);
        ZEQImage videoIcon = ZEQCardResult::videoImageForGuessedState(state);
        if (!c.known) {
            EXPECT_FALSE(color);
            EXPECT_TRUE(icon.isNull());
            EXPECT_TRUE(videoIcon.isNull());
            continue;
        }
        ASSERT_TRUE(color);
        EXPECT_DOUBLE_EQ(color->red, c.red);
        EXPECT_DOUBLE_EQ(color->green, c.green);
        EXPECT_DOUBLE_EQ(color->blue, c.blue);
        EXPECT_DOUBLE_EQ(color->alpha, 0.66);
        EXPECT_EQ(icon.pixelWidth(), c.iconPixelWidth);
        EXPECT_EQ(videoIcon.pixelWidth(), c.videoIconPixelWidth);
    }
}

TEST(ZEQCardResult, IconsPreferTheDrawingForTheDeviceScale)
{
    IconResources resources(2.0);
    ZEQImage pass = ZEQCardResult::imageForGuessedState(ZEQGuessedStatePass);
    EXPECT_EQ(pass.pixelWidth(), 40);
    // The size in points is pixels divided by scale: 40 / 2 = 20.
    EXPECT_DOUBLE_EQ(pass.width(), 20);
    // Without a 2x drawing the plain one is used at scale 1.
    ZEQImage correct = ZEQCardResult::imageForGuessedState(ZEQGuessedStateCorrect);
    EXPECT_EQ(correct.pixelWidth(), 2);
    EXPECT_DOUBLE_EQ(correct.scale(), 1);
}
