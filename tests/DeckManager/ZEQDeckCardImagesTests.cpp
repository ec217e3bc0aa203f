/*
 * Checks how a deck makes, stores and refuses card pictures, thumbnails and changed terms, working
 * on real files in a temporary container. Most tests build a deck with makeCardDeck, put picture
 * files in its cards folder, call a deck method through waitForImage or waitForError, and then
 * compare both the answer and what is on disk. The container is declared before the deck, so it is
 * destroyed after it. Other tests hold the card queue back or call a method directly, because
 * there the moment of the answer is what counts.
 */
#include "NSError+ZEQAdditions.h"
#include "ZEQArtworkTestSupport.h"
#include "ZEQStringsFile.h"

#include <csignal>
#include <filesystem>
#include <set>
#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace ZEQArtworkTest;

namespace {

// Card images in these tests are measured in pixels: a screen of scale 1 keeps points and pixels
// equal.
ZEQDeviceProfile scaleOneProfile()
{
    // Only the scale differs from the phone profile, so the heights 64, 180 and 640 expected below
    // can be compared directly with pixel counts.
    ZEQDeviceProfile profile = ZEQDeviceProfile::phone();
    profile.scale = 1;
    return profile;
}

// Holds the deck by shared pointer, so the deck stays alive for as long as a test keeps this
// struct and waits for answers.
struct CardDeck {
    std::shared_ptr<ZEQDeck> deck;
    std::string cards; // the cards folder

    // Builds the card object from a path and writes no picture, so a test can name a file that
    // does not exist. The identifier serves both as the file's base name and as the card's key in
    // the term table: card("A1", "png") points at A1.png in the cards folder.
    std::shared_ptr<ZEQCard> card(const std::string& identifier, const std::string& extension = "jpg", const std::string& term = "") const
    {
        return ZEQCard::cardWithImageURL(cards + "/" + identifier + "." + extension, term, identifier, deck->deckType(), deck);
    }
};

// The type is set before any card is built, because card() passes on the type the deck has at that
// moment. The cards folder is created empty; the Thumbnails folder is not created here.
CardDeck makeCardDeck(const std::string& name, ZEQDeckType type)
{
    auto deck = ZEQDeckTestAccess::makeDeck(makeDeckFolder(name));
    deck->setDeckType(type);
    std::string cards = *deck->cardsDirectoryURL();
    fs::create_directories(cards);
    return {deck, cards};
}

// ASSERT_TRUE returns from this helper only, so a test goes on after a failed encoding and fails
// again where it needs the file. The parent folder is created first because a thumbnail's path
// lies in a folder that may not exist yet.
void writeJPEG(const std::string& path, int width, int height)
{
    auto data = ZEQImage::make(width, height, 1.0, 0xFF4080C0).jpegData(0.9);
    ASSERT_TRUE(data.ok());
    fs::create_directories(fs::path(path).parent_path());
    ZEQTest::writeBytes(path, std::string(data->begin(), data->end()));
}

// Judges the content by the two bytes FF D8 that open a JPEG stream, whatever the file's extension
// says. The size is tested first, so a file of two bytes or fewer answers false and is not
// indexed.
bool holdsJPEG(const std::string& path)
{
    auto bytes = ZEQTest::readBytes(path);
    return bytes.size() > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

// A disk that is full for every file written from now on, as far as this process can tell: no
// file grows past a few hundred bytes (the write fails with EFBIG instead of the signal) until the
// object goes.
class ScopedFullDisk {
public:
    // The limit applies to the whole process, on every thread, so an object of this class should
    // live only around the call under test. A file that stays within 256 bytes can still be
    // written.
    ScopedFullDisk()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previousLimit);
        // The default action of SIGXFSZ ends the process, so the signal has to be ignored before
        // the low limit takes effect.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Starting from the previous limit keeps the hard limit as it was. Only the soft limit is
        // lowered, and a process may raise that again up to the hard limit without special rights.
        rlimit tiny = m_previousLimit;
        tiny.rlim_cur = 256;
        ::setrlimit(RLIMIT_FSIZE, &tiny);
    }
    // Undoes the steps in reverse: the limit goes up before the signal gets its old handler back,
    // so a write in between cannot end the process.
    ~ScopedFullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previousLimit);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // A copy would restore the limit when it is destroyed, while the first object is still meant
    // to keep the disk full.
    ScopedFullDisk(const ScopedFullDisk&) = delete;
    ScopedFullDisk& operator=(const ScopedFullDisk&) = delete;

private:
    rlimit m_previousLimit{};
    void (*m_previousHandler)(int) = SIG_DFL;
};

} // namespace

// Only paths are compared, so neither a file nor a deck is needed. The name gains "-thumb" before
// its extension, and the extension itself is kept. A card without an image path has no thumbnail
// path either.
TEST(ZEQDeckCardImages, ThumbnailsLiveBesideTheImageInThumbnails)
{
    auto card = ZEQCard::cardWithImageURL("/d/Cards/A1.png", "", "A1", ZEQDeckTypeCustom);
    EXPECT_EQ(card->thumbnailImageURL(), "/d/Cards/Thumbnails/A1-thumb.png");
    EXPECT_FALSE(ZEQCard::cardWithImageURL(std::nullopt, "Dog", "Dog", ZEQDeckTypeCustom)->thumbnailImageURL());
}

TEST(ZEQDeckCardImages, AMissingThumbnailIsMadeOnceAndServesBothSizes)
{
    ZEQTest::TemporaryContainer container(ZEQEdition::Word, scaleOneProfile());
    auto cards = makeCardDeck("Thumbnails", ZEQDeckTypeCustom);
    // A PNG card image: its thumbnail keeps the name's extension but holds JPEG data.
    auto png = ZEQImage::make(300, 600, 1.0, 0xFF20A040).pngData();
    // The source is 600 pixels high, so a thumbnail of 64 can only come from scaling.
    ZEQTest::writeBytes(cards.cards + "/A1.png", std::string(png->begin(), png->end()));
    auto card = cards.card("A1", "png");

    auto [thumbnail, error] = waitForImage([&](auto done) { cards.deck->cardLoadThumbnailImageWithCompletionHandler(card, done); });
    ASSERT_FALSE(error);
    EXPECT_EQ(thumbnail.pixelHeight(), 64);
    // The proportions are kept: 300 x 600 scaled to a height of 64 gives a width of 300 * 64 / 600
    // = 32.
    EXPECT_EQ(thumbnail.pixelWidth(), 32);
    ASSERT_TRUE(fs::exists(*card->thumbnailImageURL()));
    EXPECT_TRUE(holdsJPEG(*card->thumbnailImageURL()));

    // The result image finds the thumbnail file and takes it as it is.
    auto [result, resultError] = waitForImage([&](auto done) { cards.deck->cardLoadResultImageWithCompletionHandler(card, done); });
    ASSERT_FALSE(resultError);
    // A height of 64 shows that the stored file was used; an image made anew from the 600 pixel
    // picture for the larger size would be higher.
    EXPECT_EQ(result.pixelHeight(), 64);
}

// A null image together with no error is a regular answer here, so a caller has to test isNull()
// and cannot rely on the error alone.
TEST(ZEQDeckCardImages, ACardWithoutAnImageFileAnswersNothingAndNoError)
{
    ZEQTest::TemporaryContainer container(ZEQEdition::Word, scaleOneProfile());
    auto cards = makeCardDeck("Missing", ZEQDeckTypeDefault);
    auto card = cards.card("Gone");
    // Capturing starts before the request, so the lines logged while the thumbnail is attempted
    // are seen.
    ZEQTest::LogCapture log;

    auto [thumbnail, error] = waitForImage([&](auto done) { cards.deck->cardLoadThumbnailImageWithCompletionHandler(card, done); });
    EXPECT_TRUE(thumbnail.isNull());
    EXPECT_FALSE(error);
    EXPECT_TRUE(log.contains("ZEQDeck::saveImageAtURLCompletionHandler:"));
    EXPECT_TRUE(log.contains(" - TODO: Error handling since there's no image data available"));
    // A failed attempt must not leave a thumbnail file behind, since a later request would find it
    // and use it.
    EXPECT_FALSE(fs::exists(*card->thumbnailImageURL()));

    auto [image, imageError] = waitForImage([&](auto done) { cards.deck->cardLoadImageWithCompletionHandler(card, done); });
    EXPECT_TRUE(image.isNull());
    EXPECT_FALSE(imageError);
}

// Of nine requests waiting at once, numbered 0 to 8, the two oldest are dropped: their handlers
// are not called, not even with an error. A caller therefore cannot count on one answer for each
// request.
TEST(ZEQDeckCardImages, OnlyTheNewestSevenWaitingRequestsAnswer)
{
    ZEQTest::TemporaryContainer container(ZEQEdition::Word, scaleOneProfile());
    auto cards = makeCardDeck("Grid", ZEQDeckTypeCustom);
    std::vector<std::shared_ptr<ZEQCard>> grid;
    for (int index = 0; index < 9; ++index) {
        writeJPEG(cards.cards + "/C" + std::to_string(index) + ".jpg", 20, 40);
        grid.push_back(cards.card("C" + std::to_string(index)));
    }

    // Nothing starts while the requests are made.
    cards.deck->cardsOperationQueue().setSuspended(true);
    // The handlers hold a reference to this set, so the test waits for the queue to finish before
    // the set goes out of scope.
    std::set<int> answered;
    for (int index = 0; index < 9; ++index) {
        cards.deck->cardLoadThumbnailImageWithCompletionHandler(grid[static_cast<std::size_t>(index)],
                                                                [&answered, index](ZEQImage image, std::optional<ZEQError>) {
                                                                    EXPECT_FALSE(image.isNull());
                                                                    answered.insert(index);
                                                                });
    }
    // All nine requests are queued by now, so which ones are dropped does not depend on how fast
    // the first would have run.
    cards.deck->cardsOperationQueue().setSuspended(false);

    ZEQ_WAIT_UNTIL(answered.size() == 7);
    ASSERT_TRUE(cards.deck->cardsOperationQueue().waitUntilAllOperationsAreFinished(20));
    // The condition is false throughout, so this runs the main queue for the full 0.2 seconds. A
    // late answer from request 0 or 1 would arrive in that time and show up in the comparison.
    ZEQQueue::runMainUntil([] { return false; }, 0.2);
    EXPECT_EQ(answered, (std::set<int>{2, 3, 4, 5, 6, 7, 8}));
}

TEST(ZEQDeckCardImages, ANewPhotoIsStoredWithItsThumbnailOnlyWhereTheDeckAllowsIt)
{
    ZEQTest::TemporaryContainer container(ZEQEdition::Word, scaleOneProfile());
    struct Case {
        const char* name;
        ZEQDeckType type;
        // Empty means that the deck accepts the photo.
        std::optional<int> errorCode;
    };
    const Case cases[] = {
        {"scavenger-hunt", ZEQDeckTypeScavengerHunt, std::nullopt},
        {"custom", ZEQDeckTypeCustom, std::nullopt},
        {"default", ZEQDeckTypeDefault, ZEQDeckErrorCodeContentModificationNotAllowedIdentifier},
        {"unknown", ZEQDeckTypeUnknown, ZEQDeckErrorCodeContentModificationNotAllowedIdentifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own deck folder, so a photo stored by one case cannot satisfy or
        // upset the file checks of another.
        auto cards = makeCardDeck(std::string("Photos") + c.name, c.type);
        auto card = cards.card("A1");

        auto error = waitForError(
            [&](auto done) { cards.deck->cardUpdateWithImageCompletionHandler(card, ZEQImage::make(1000, 2000, 1.0, 0xFF808080), done); });

        // Stops the test on a mismatch, which also makes it certain that errorCode holds a value
        // when it is dereferenced below.
        ASSERT_EQ(error.has_value(), c.errorCode.has_value());
        if (error) {
            EXPECT_EQ(error->domain, kZEQDeckErrorDomain);
            EXPECT_EQ(error->code, *c.errorCode);
            EXPECT_EQ(error->userInfoString("deckIdentifier"), cards.deck->deckIdentifier());
            // A refusal has to come before anything is written.
            EXPECT_FALSE(fs::exists(*card->imageURL()));
            continue;
        }
        ASSERT_TRUE(holdsJPEG(*card->imageURL()));
        // The photo is scaled down before it is stored, from a height of 2000 to 640. The
        // thumbnail gets a height of 180 and, by the same proportions, a width of 1000 * 180 /
        // 2000 = 90.
        EXPECT_EQ(ZEQImage::readFile(*card->imageURL())->pixelHeight(), 640);
        ASSERT_TRUE(holdsJPEG(*card->thumbnailImageURL()));
        EXPECT_EQ(ZEQImage::readFile(*card->thumbnailImageURL())->pixelHeight(), 180);
        EXPECT_EQ(ZEQImage::readFile(*card->thumbnailImageURL())->pixelWidth(), 90);
    }
}

TEST(ZEQDeckCardImages, PhotoUpdatesWithoutAnImageOrWhoseSaveFailsAreReported)
{
    ZEQTest::TemporaryContainer container(ZEQEdition::Word, scaleOneProfile());
    auto cards = makeCardDeck("FailingPhotos", ZEQDeckTypeCustom);
    auto card = cards.card("A1");
    // The old thumbnail is only 20 pixels high, so it can be told from a new one, which would be
    // 180 high.
    writeJPEG(*card->thumbnailImageURL(), 10, 20);

    auto noImage = waitForError([&](auto done) { cards.deck->cardUpdateWithImageCompletionHandler(card, ZEQImage(), done); });
    ASSERT_TRUE(noImage) << "no image is no success";
    EXPECT_EQ(noImage->code, ZEQDeckErrorCodeWrongParameterSet);

    // A folder where the photo should go cannot be replaced by the photo.
    fs::create_directories(*card->imageURL() + "/in-the-way");
    auto failed = waitForError(
        [&](auto done) { cards.deck->cardUpdateWithImageCompletionHandler(card, ZEQImage::make(100, 200, 1.0, 0xFF000000), done); });
    ASSERT_TRUE(failed);
    // The thumbnail may change only once the photo is stored; otherwise the two would show
    // different pictures.
    EXPECT_EQ(ZEQImage::readFile(*card->thumbnailImageURL())->pixelHeight(), 20) << "the old thumbnail stays";
}

// A new photo that cannot be written (a full disk) is reported, and the card keeps its old photo
// and thumbnail, with no part of the new file left beside them.
TEST(ZEQDeckCardImages, APhotoThatCannotBeWrittenKeepsTheOldOne)
{
    ZEQTest::TemporaryContainer container(ZEQEdition::Word, scaleOneProfile());
    auto cards = makeCardDeck("FullDisk", ZEQDeckTypeCustom);
    auto card = cards.card("A1");
    writeJPEG(*card->imageURL(), 320, 640);
    writeJPEG(*card->thumbnailImageURL(), 90, 180);
    // Whole contents are kept for comparison, because a file with the right size in pixels could
    // still be a new one.
    const auto oldPhoto = ZEQTest::readBytes(*card->imageURL());
    const auto oldThumbnail = ZEQTest::readBytes(*card->thumbnailImageURL());

    // Declared outside the block so that the answer outlives the lowered limit, which is lifted
    // again before the checks run.
    std::optional<ZEQError> error;
    {
        ScopedFullDisk fullDisk;
        error = waitForError(
            [&](auto done) { cards.deck->cardUpdateWithImageCompletionHandler(card, ZEQImage::make(1000, 2000, 1.0, 0xFF102030), done); });
    }
    ASSERT_TRUE(error) << "a photo that was not stored is no success";
    EXPECT_EQ(ZEQTest::readBytes(*card->imageURL()), oldPhoto);
    EXPECT_EQ(ZEQTest::readBytes(*card->thumbnailImageURL()), oldThumbnail);
    // Collects the names directly inside the cards folder. A partly written file left next to the
    // photo would appear as a third name.
    std::set<std::string> left;
    for (const auto& item : fs::directory_iterator(cards.cards))
        left.insert(item.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"A1.jpg", "Thumbnails"}));
}

// Two updates run one after the other, and the second has to build on the table the first one
// left. Giving a term replaces the card's entry; giving none removes the entry, and the card's
// term then reads as empty.
TEST(ZEQDeckCardImages, TermUpdatesChangeTheCustomTableAndAreSaved)
{
    ZEQTest::TemporaryContainer container(ZEQEdition::Word, scaleOneProfile());
    auto cards = makeCardDeck("Terms", ZEQDeckTypeCustom);
    auto cat = cards.card("A1", "jpg", "Cat");
    auto dog = cards.card("B2", "jpg", "Dog");
    cards.deck->setCustomCardsLocalizations(std::make_shared<const ZEQDictionary>(ZEQDictionary{{"A1", "Cat"}, {"B2", "Dog"}}));

    ASSERT_FALSE(waitForError([&](auto done) { cards.deck->cardUpdateLocalizedTermCompletionHandler(cat, "Tiger", done); }));
    ASSERT_FALSE(waitForError([&](auto done) { cards.deck->cardUpdateLocalizedTermCompletionHandler(dog, std::nullopt, done); }));

    EXPECT_EQ(cat->localizedTerm(), "Tiger");
    EXPECT_EQ(dog->localizedTerm(), "");
    // The table in memory and the saved file must agree: A1 changed to "Tiger" and B2 gone, not
    // kept with an empty term.
    EXPECT_EQ(*cards.deck->customCardsLocalizations(), (ZEQDictionary{{"A1", "Tiger"}}));
    auto saved = ZEQStringsFile::readFile(*cards.deck->userContentsURL() + "/Cards.strings");
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved.value(), (ZEQStringsFile::Table{{"A1", "Tiger"}}));
}

// The handler is called before the method returns, so the checks follow without any waiting.
TEST(ZEQDeckCardImages, TermUpdatesOfOtherDecksAreRefusedAtOnce)
{
    ZEQTest::TemporaryContainer container;
    for (ZEQDeckType type : {ZEQDeckTypeDefault, ZEQDeckTypeScavengerHunt}) {
        SCOPED_TRACE(ZEQDeck::stringFromDeckType(type));
        auto cards = makeCardDeck("Fixed" + std::to_string(type), type);
        auto card = cards.card("A1", "jpg", "Cat");
        std::optional<ZEQError> answer;
        int calls = 0;
        cards.deck->cardUpdateLocalizedTermCompletionHandler(card, "Tiger", [&](std::optional<ZEQError> error) {
            ++calls;
            answer = std::move(error);
        });
        ASSERT_EQ(calls, 1) << "answered at once, on the caller's thread";
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->code, ZEQDeckErrorCodeContentModificationNotAllowedIdentifier);
        // The card's own term has to stay as well, not only the files of the deck.
        EXPECT_EQ(card->localizedTerm(), "Cat");
        EXPECT_FALSE(fs::exists(*cards.deck->userContentsURL() + "/Cards.strings"));
    }
}

TEST(ZEQDeckCardImages, ATermThatIsNotUTF8TextIsRefusedAndNothingChanges)
{
    ZEQTest::TemporaryContainer container(ZEQEdition::Word, scaleOneProfile());
    auto cards = makeCardDeck("Bytes", ZEQDeckTypeCustom);
    auto cat = cards.card("A1", "jpg", "Cat");
    cards.deck->setCustomCardsLocalizations(std::make_shared<const ZEQDictionary>(ZEQDictionary{{"A1", "Cat"}}));
    // Three ways to break UTF-8: the bytes FF and FE, which do not occur in it; a lead byte C3
    // followed by 28, which is no continuation byte; and a three-byte sequence that ends after E2
    // 82.
    for (const std::string& term : {std::string("Ti\xFF\xFEger"), std::string("\xC3\x28"), std::string("Tig\xE2\x82")}) {
        SCOPED_TRACE(::testing::PrintToString(term));
        std::optional<ZEQError> answer;
        int calls = 0;
        cat->updateWithLocalizedTerm(term, [&](std::optional<ZEQError> error) {
            ++calls;
            answer = std::move(error);
        });
        // This call goes through the card, and its answer may come later, so the test waits for
        // it.
        ZEQ_WAIT_UNTIL(calls > 0);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->code, ZEQDeckErrorCodeWrongParameterSet);
        // The term is checked before anything is touched, so the card, the deck's table and the
        // disk all stay as they were.
        EXPECT_EQ(cat->localizedTerm(), "Cat");
        EXPECT_EQ(*cards.deck->customCardsLocalizations(), (ZEQDictionary{{"A1", "Cat"}}));
        EXPECT_FALSE(fs::exists(*cards.deck->userContentsURL() + "/Cards.strings")) << "nothing is saved";
    }
}

// The flag tells a caller whether the image it gets back differs from the one it passed in. It is
// false when the wanted size is already there, for plain scaling and for cropping alike.
TEST(ZEQDeckCardImages, ScalingTellsWhetherTheImageChanged)
{
    ZEQTest::TemporaryContainer container(ZEQEdition::Word, scaleOneProfile());
    auto deck = ZEQDeckTestAccess::makeDeck(makeDeckFolder("Scaling"));
    const ZEQImage image = ZEQImage::make(90, 180, 1.0, 0xFF000000);
    struct Case {
        const char* name;
        std::function<void(ZEQDeck::ZEQScaledImageCompletion)> scale;
        bool changed;
        int height;
    };
    // Starting from 90 x 180, a wanted height of 180 changes nothing, while 64 scales down and 640
    // scales up, so small images are enlarged too. The lambdas refer to the deck and the image by
    // reference and run while both still exist.
    const Case cases[] = {
        {"same-height", [&](auto done) { deck->scaleImage(image, 180, done); }, false, 180},
        {"lower", [&](auto done) { deck->scaleImage(image, 64, done); }, true, 64},
        {"higher", [&](auto done) { deck->scaleImage(image, 640, done); }, true, 640},
        {"same-size-crop",
         [&](auto done) {
             deck->cropAndScaleImage(image, {90, 180}, done);
         },
         false, 180},
        {"square-crop",
         [&](auto done) {
             deck->cropAndScaleImage(image, {50, 50}, done);
         },
         true, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::pair<ZEQImage, bool>> answer;
        c.scale([&](ZEQImage scaled, bool changed) {
            // The answer is handed over on the main thread, the one this test runs on, so the
            // variable needs no lock.
            EXPECT_TRUE(ZEQQueue::isMainThread());
            answer = {scaled, changed};
        });
        ZEQ_WAIT_UNTIL(answer.has_value());
        EXPECT_EQ(answer->second, c.changed);
        EXPECT_EQ(answer->first.pixelHeight(), c.height);
    }
}
