/*
 * Checks how a deck loads, composites, saves, deletes and caches its artwork, working on real
 * files in temporary deck folders. A typical test builds a folder, wraps it in a deck and calls an
 * asynchronous loader or saver, which waitForImage or waitForError turns into a plain return
 * value. The results are judged by pixels, files, log lines and cache entries. The fixture colours
 * carry the meaning: the cover is red, the English overlay paints it green, and the Spanish one
 * paints only the left half blue. The image cache is shared by all decks, so tests call
 * settleImageCache before they look into it or remove a file whose cached copy they need.
 */
#include "NSError+ZEQAdditions.h"
#include "UIImage+ZEQAdditions.h"
#include "ZEQArtworkTestSupport.h"
#include "ZEQGroup.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace ZEQArtworkTest;

namespace {

// The limits leave room for small colour shifts from drawing and scaling, so 0xFFF01010 still
// counts as red. Unlike the two checks below, this one also demands full opacity, so a
// half-transparent red fails.
bool isRed(std::uint32_t argb)
{
    return redOf(argb) > 200 && greenOf(argb) < 60 && blueOf(argb) < 60 && alphaOf(argb) == 255;
}
bool isGreen(std::uint32_t argb)
{
    return greenOf(argb) > 200 && redOf(argb) < 60 && blueOf(argb) < 60;
}
bool isBlue(std::uint32_t argb)
{
    return blueOf(argb) > 200 && redOf(argb) < 60 && greenOf(argb) < 60;
}

// One flat colour makes any single pixel enough to recognise the image later. The scale is 1.0, so
// width and height are pixels as well as points. The unequal default sides keep the picture from
// being square.
ZEQImage photo(std::uint32_t argb, int width = 40, int height = 60)
{
    return ZEQImage::make(width, height, 1.0, argb);
}

} // namespace

// The same cover is loaded in three languages, and the colours of its left and right halves tell
// which overlay was drawn. Spanish must show both colours, since its overlay leaves the red cover
// visible on the right. German must look like English, and it is the one case where the log has to
// mention the fallback.
TEST(ZEQDeckImages, ComposesTheCoverWithTheOverlayOfTheSelectedLanguage)
{
    // The expected colours are stored as pointers to the checks above, so one loop body can serve
    // every language.
    struct Case {
        const char* language;
        bool (*left)(std::uint32_t);
        bool (*right)(std::uint32_t);
        bool fallbackLogged;
    };
    const Case cases[] = {
        {"en", isGreen, isGreen, false},
        {"es", isBlue, isRed, false},
        {"de", isGreen, isGreen, true}, // no overlay of its own: the English one stands in
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // A new container for each language keeps files and cached images of the previous case out
        // of this one.
        ZEQTest::TemporaryContainer container;
        auto deck = ZEQDeckTestAccess::makeDeck(makeDeckFolder("Overlays", "deck-with-overlays"), c.language);
        // The capture has to exist before the load starts, because the fallback message is written
        // during the load.
        ZEQTest::LogCapture log;

        auto [image, error] = waitForImage([&](auto done) { deck->loadCoverImageWithCompletionHandler(done); });

        ASSERT_FALSE(error);
        // The 4 x 4 cover is drawn at the screen's scale (2): 8 x 8 pixels.
        ASSERT_EQ(image.pixelWidth(), 8);
        ASSERT_EQ(image.pixelHeight(), 8);
        // In an 8 pixel wide image the halves are columns 0 to 3 and 4 to 7, so columns 1 and 6
        // lie well inside them, away from a blended seam. Rows 0 and 7 are the top and bottom
        // edges, which shows that the overlay reaches over the full height.
        for (int y : {0, 7}) {
            EXPECT_TRUE(c.left(image.pixel(1, y))) << std::hex << image.pixel(1, y);
            EXPECT_TRUE(c.right(image.pixel(6, y))) << std::hex << image.pixel(6, y);
        }
        // Comparing with the flag tests both directions: German fails if the message is absent,
        // and English and Spanish fail if it appears.
        EXPECT_EQ(log.contains(std::string("ZEQDeck::overlayForName - ") + kBundle
                               + ".Deck.Overlays: No overlay found for "
                                 "localization '"
                               + c.language + "'. Trying english default."),
                  c.fallbackLogged);
        EXPECT_FALSE(log.contains("Error loading overlay"));
        settleImageCache(deck);
    }
}

// Drawing an overlay produces a new canvas at screen scale, so the 4 pixel back becomes 8 pixels
// wide. Without an overlay the image comes back at its own 4 pixels. The width therefore tells
// whether compositing took place, independently of the colours.
TEST(ZEQDeckImages, OverlaysAreStretchedToTheImageAndMissingOnesLeaveItPlain)
{
    ZEQTest::TemporaryContainer container;
    // The Spanish back overlay is 2 x 2 over a 4 x 4 back: stretched, its blue half covers the
    // back's left half.
    auto spanish = ZEQDeckTestAccess::makeDeck(makeDeckFolder("Backs", "deck-with-overlays"), "es");
    auto [back, error] = waitForImage([&](auto done) { spanish->loadBackImageWithCompletionHandler(done); });
    ASSERT_FALSE(error);
    ASSERT_EQ(back.pixelWidth(), 8);
    // Columns 0 and 7 are the outermost ones. An overlay drawn at its own size in a corner or in
    // the middle, instead of stretched, would not give blue at the far left halfway down the
    // image.
    EXPECT_TRUE(isBlue(back.pixel(0, 4))) << std::hex << back.pixel(0, 4);
    EXPECT_TRUE(isRed(back.pixel(7, 4))) << std::hex << back.pixel(7, 4);

    // English has no back overlay: the plain back, and nothing logged.
    auto english = ZEQDeckTestAccess::makeDeck(makeDeckFolder("PlainBacks", "deck-with-overlays"), "en");
    // Started after the Spanish load, so that the check for an empty log concerns the English load
    // alone.
    ZEQTest::LogCapture log;
    auto [plain, plainError] = waitForImage([&](auto done) { english->loadBackImageWithCompletionHandler(done); });
    ASSERT_FALSE(plainError);
    EXPECT_EQ(plain.pixelWidth(), 4) << "no overlay, no new canvas";
    EXPECT_TRUE(isRed(plain.pixel(0, 0)));
    EXPECT_TRUE(log.lines().empty());
    settleImageCache(spanish);
    settleImageCache(english);
}

// A damaged overlay differs from a missing one: it is reported as a loading error, yet the load
// still succeeds with the bare cover. The caller gets an image and no error, so the log is the
// only place where the damage shows.
TEST(ZEQDeckImages, AnUnreadableOverlayIsLoggedAndLeavesTheImagePlain)
{
    ZEQTest::TemporaryContainer container;
    std::string folder = makeDeckFolder("BrokenOverlay", "deck-with-overlays");
    // Puts undecodable bytes where the English overlay belongs. This happens before the deck is
    // made and before anything is loaded, so no good composite can already be in the cache.
    ZEQTest::writeBytes(folder + "/Contents/en.lproj/CoverOverlay.png", "not an image");
    auto deck = ZEQDeckTestAccess::makeDeck(folder, "en");
    ZEQTest::LogCapture log;

    auto [image, error] = waitForImage([&](auto done) { deck->loadCoverImageWithCompletionHandler(done); });

    ASSERT_FALSE(error);
    EXPECT_TRUE(isRed(image.pixel(0, 0)));
    // The expected text stops after the colon, so the wording of the underlying reason may change
    // without breaking the test.
    EXPECT_TRUE(log.contains("ZEQDeck::overlayForName - (" + kBundle + ".Deck.BrokenOverlay) Error loading overlay: "));
    settleImageCache(deck);
}

// Every loader in the table must give a null image together with the same Cocoa error. The
// preferred loaders are included because they try more than one source: when the last one fails
// too, they still have to answer with an error.
TEST(ZEQDeckImages, MissingFilesAnswerTheFileNotFoundError)
{
    ZEQTest::TemporaryContainer container;
    auto deck = ZEQDeckTestAccess::makeDeck(makeDeckFolder("Empty"));
    // The custom back does exist, but it cannot be decoded. The table expects the same
    // file-not-found code for it as for an absent file, so callers cannot tell the two apart by
    // the code.
    ZEQTest::writeBytes(deck->presentedItemURL() + "/UserContents/Back.png", "not an image");
    struct Case {
        const char* name;
        // The lambdas give loaders with different names one common signature, and they move the
        // completion on instead of copying it.
        std::function<void(ZEQDeck&, ZEQImageCompletion)> load;
    };
    const Case cases[] = {
        {"cover", [](ZEQDeck& d, ZEQImageCompletion c) { d.loadCoverImageWithCompletionHandler(std::move(c)); }},
        {"cover-thumbnail", [](ZEQDeck& d, ZEQImageCompletion c) { d.loadCoverThumbnailWithCompletionHandler(std::move(c)); }},
        {"custom-cover", [](ZEQDeck& d, ZEQImageCompletion c) { d.loadCustomCoverImageWithCompletionHandler(std::move(c)); }},
        {"undecodable-custom-back", [](ZEQDeck& d, ZEQImageCompletion c) { d.loadCustomBackImageWithCompletionHandler(std::move(c)); }},
        {"custom-base", [](ZEQDeck& d, ZEQImageCompletion c) { d.loadCustomBaseImageWithCompletionHandler(std::move(c)); }},
        {"preferred-thumbnail", [](ZEQDeck& d, ZEQImageCompletion c) { d.loadPreferredCoverThumbnailWithCompletionHandler(std::move(c)); }},
        {"preferred-thumbnail-while-loading",
         [](ZEQDeck& d, ZEQImageCompletion c) { d.loadPreferredCoverThumbnailWhileLoadingWithCompletionHandler(std::move(c)); }},
        {"preferred-back", [](ZEQDeck& d, ZEQImageCompletion c) { d.loadPreferredBackImageWithCompletionHandler(std::move(c)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [image, error] = waitForImage([&](auto done) { c.load(*deck, done); });
        EXPECT_TRUE(image.isNull());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, ZEQCocoaErrorDomain);
        EXPECT_EQ(error->code, ZEQFileNoSuchFileError);
    }
}

// Follows the choice between the user's artwork and the deck's own. The deck is Spanish, so its
// own images would carry a blue left half, while the saved pictures use colours that occur in
// neither the fixture nor its overlay.
TEST(ZEQDeckImages, PreferredLoadersTakeTheUsersArtworkWhenItExists)
{
    ZEQTest::TemporaryContainer container;
    auto deck = ZEQDeckTestAccess::makeDeck(makeDeckFolder("Preferred", "deck-with-overlays"), "es");
    // Cyan has full green and so cannot pass isBlue. An overlay drawn over the user's back by
    // mistake would therefore change pixel (0, 0) from the exact value compared below.
    ASSERT_FALSE(waitForError([&](auto done) { deck->saveCustomBackImage(photo(0xFF00FFFF), done); }));
    ASSERT_FALSE(waitForError([&](auto done) { deck->saveCustomBaseImage(photo(0xFF808080), done); }));

    auto [back, backError] = waitForImage([&](auto done) { deck->loadPreferredBackImageWithCompletionHandler(done); });
    ASSERT_FALSE(backError);
    EXPECT_EQ(back.pixel(0, 0), 0xFF00FFFFu) << "the user's back, without the overlay";

    // Asked once before and once after the custom cover is saved. The second answer must change
    // from the composited cover to the new yellow picture, so the first result may not stick.
    auto [cover, coverError] = waitForImage([&](auto done) { deck->loadPreferredCoverImageWithCompletionHandler(done); });
    ASSERT_FALSE(coverError);
    EXPECT_TRUE(isBlue(cover.pixel(1, 1))) << "no custom cover yet: the cover with its overlay";

    ASSERT_FALSE(waitForError([&](auto done) { deck->saveCustomCoverImage(photo(0xFFFFFF00), done); }));
    auto [custom, customError] = waitForImage([&](auto done) { deck->loadPreferredCoverImageWithCompletionHandler(done); });
    ASSERT_FALSE(customError);
    EXPECT_EQ(custom.pixel(0, 0), 0xFFFFFF00u);
    auto [base, baseError] = waitForImage([&](auto done) { deck->loadCustomBaseImageWithCompletionHandler(done); });
    // The base has no preferred loader in this test. Reading it back after the other saves shows
    // that the three custom pictures do not overwrite one another.
    EXPECT_EQ(base.pixel(0, 0), 0xFF808080u);
    settleImageCache(deck);
}

// This deck folder has no CoverThumbnail.png, so the preferred thumbnail is answered by the full
// cover with its overlay. What matters afterwards is where that cover is stored: on disk under the
// cover's key, but neither in memory nor under the thumbnail's key.
TEST(ZEQDeckImages, PreferredThumbnailFallsBackToTheCoverAndCachesItOnDiskOnly)
{
    ZEQTest::TemporaryContainer container;
    auto deck = ZEQDeckTestAccess::makeDeck(makeDeckFolder("NoThumbnail", "deck-with-overlays"), "es");
    ZEQTest::LogCapture log;

    auto [image, error] = waitForImage([&](auto done) { deck->loadPreferredCoverThumbnailWithCompletionHandler(done); });

    ASSERT_FALSE(error);
    EXPECT_TRUE(isBlue(image.pixel(1, 1)));
    EXPECT_TRUE(isRed(image.pixel(6, 1)));
    EXPECT_TRUE(log.contains("Using regular cover cause no thumbnail seems to be available for: " + kBundle + ".Deck.NoThumbnail"));
    settleImageCache(deck);
    auto cache = ZEQImageCache::sharedCache();
    // A key joins the deck identifier, the image name and the language, here "Cover" and "es".
    // With the language in the key, composites with different overlays cannot replace each other.
    const std::string coverKey = kBundle + ".Deck.NoThumbnail-Cover-es";
    EXPECT_EQ(deck->keyForURL(*deck->coverImageURL()), coverKey);
    EXPECT_TRUE(fs::exists(cache->URLForKey(coverKey)));
    EXPECT_TRUE(cache->memoryCachedImageForKey(coverKey).isNull());
    // An entry under the thumbnail's key would pass the full-size cover off as a real thumbnail on
    // later loads.
    EXPECT_FALSE(fs::exists(cache->URLForKey(kBundle + ".Deck.NoThumbnail-CoverThumbnail-es")));
}

// Takes one deck through three states in a fixed order: file present, file gone but cover cached,
// and both gone. Each state depends on what the one before left behind, so the steps cannot be
// swapped.
TEST(ZEQDeckImages, ALoadingDeckGetsItsCoverFromTheFileOrTheCacheAndOnlyAnErrorWithoutEither)
{
    ZEQTest::TemporaryContainer container;
    auto deck = ZEQDeckTestAccess::makeDeck(makeDeckFolder("Loading", "deck-with-overlays"), "es");
    auto whileLoading = [&] {
        return waitForImage([&](auto done) { deck->loadPreferredCoverThumbnailWhileLoadingWithCompletionHandler(done); });
    };

    auto [fromFile, fileError] = whileLoading();
    ASSERT_FALSE(fileError);
    EXPECT_TRUE(isBlue(fromFile.pixel(1, 1))) << "the cover with its overlay";
    // The next step removes the cover file and relies on the cached copy, so the cache has to be
    // done with the first load before the file goes.
    settleImageCache(deck);

    // The cover's file is gone, but the cache still holds the cover: the cache answers.
    fs::remove(*deck->coverImageURL());
    auto [fromCache, cacheError] = whileLoading();
    ASSERT_FALSE(cacheError);
    EXPECT_TRUE(isBlue(fromCache.pixel(1, 1)));

    // Without the cached cover there is nothing: the cover's file-not-found error.
    ASSERT_FALSE(waitForError([&](auto done) { ZEQImageCache::sharedCache()->invalidateCacheWithCompletionHandler(done); }));
    auto [nothing, nothingError] = whileLoading();
    EXPECT_TRUE(nothing.isNull());
    ASSERT_TRUE(nothingError);
    EXPECT_EQ(nothingError->code, ZEQFileNoSuchFileError);
    // The path in the error is the cover's and not the thumbnail's: the last source tried is the
    // one reported.
    EXPECT_EQ(nothingError->userInfoString("NSFilePath"), *deck->coverImageURL());
}

// Proves the shortcut by blocking the normal route. The first load brings the thumbnail into
// memory, then the deck's queue is occupied, and the second load must still finish. Without the
// shortcut it would sit behind the blocking task until that task gave up.
TEST(ZEQDeckImages, AThumbnailHeldInMemoryAnswersWithoutTheDecksQueue)
{
    ZEQTest::TemporaryContainer container;
    std::string folder = makeDeckFolder("Shelf", "deck-with-overlays");
    // The red cover doubles as the thumbnail file. A green result later therefore means that the
    // English overlay was applied to it as well.
    fs::copy_file(folder + "/Contents/Cover.png", folder + "/CoverThumbnail.png");
    auto deck = ZEQDeckTestAccess::makeDeck(folder, "en");
    auto [first, error] = waitForImage([&](auto done) { deck->loadPreferredCoverThumbnailWithCompletionHandler(done); });
    ASSERT_FALSE(error);
    // The loader may answer before the image has reached the memory cache. Blocking the queue too
    // early would make the second load fail for the wrong reason.
    ZEQ_WAIT_UNTIL(!ZEQImageCache::sharedCache()->memoryCachedImageForKey(deck->keyForURL(deck->coverThumbnailImageURL())).isNull());

    // The deck's queue is kept busy: only an answer from memory can arrive now.
    ZEQSemaphore release;
    // The wait has a limit, so a test that ends early cannot hold the queue for good. The
    // semaphore is captured by value, which keeps the block independent of this function's local
    // variable.
    deck->imageProcessingQueue().async([release] { release.wait(20); });
    auto [again, againError] = waitForImage([&](auto done) { deck->loadCoverThumbnailWithCompletionHandler(done); });
    // Released only after the second answer has arrived. An earlier signal would let the queue run
    // and prove nothing about the memory path.
    release.signal();

    EXPECT_FALSE(againError);
    EXPECT_TRUE(again == first);
    EXPECT_TRUE(isGreen(again.pixel(3, 3)));
    settleImageCache(deck);
}

// Saving either the deck's own cover or the user's cover also produces a thumbnail, on disk and in
// the cache. Both savers share the one thumbnail file, which is why the same checks fit both
// cases.
TEST(ZEQDeckImages, SavingACoverWritesItsThumbnailAndCachesBothAsSaved)
{
    struct Case {
        const char* name;
        // A pointer to a member function lets the loop call either saver on the deck of the
        // current case.
        void (ZEQDeck::*save)(const ZEQImage&, ZEQDeckCompletion);
        const char* file;
    };
    const Case cases[] = {
        {"cover", &ZEQDeck::saveCoverImage, "Contents/Cover.png"},
        {"custom-cover", &ZEQDeck::saveCustomCoverImage, "UserContents/Cover.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::TemporaryContainer container;
        auto deck = ZEQDeckTestAccess::makeDeck(makeDeckFolder("Custom", "deck-with-overlays"), "es");
        // At 300 by 400 the sides have a ratio of 0.75, while 138 by 217 has about 0.64. A resize
        // that kept the proportions could not reach both thumbnail sides checked below.
        const ZEQImage image = photo(0xFF336699, 300, 400);

        ASSERT_FALSE(waitForError([&](auto done) { ((*deck).*(c.save))(image, done); }));

        auto written = ZEQImage::readFile(deck->presentedItemURL() + "/" + c.file);
        ASSERT_TRUE(written.ok());
        EXPECT_EQ(written->pixelWidth(), 300);
        auto thumbnail = ZEQImage::readFile(deck->coverThumbnailImageURL());
        ASSERT_TRUE(thumbnail.ok());
        // 138 x 217 points on a phone of scale 2, stretched without keeping the aspect ratio.
        EXPECT_EQ(thumbnail->pixelWidth(), 276);
        EXPECT_EQ(thumbnail->pixelHeight(), 434);

        settleImageCache(deck);
        // The expected picture comes from the same resize call with the same size, so it can be
        // compared as a whole instead of by sample pixels.
        const ZEQImage expected = UIImage::resizedImageWithSize(image, ZEQDeck::thumbnailSize());
        auto cache = ZEQImageCache::sharedCache();
        EXPECT_TRUE(cache->memoryCachedImageForKey(deck->keyForURL(deck->coverThumbnailImageURL())) == expected)
            << "the cache holds the new thumbnail exactly as saved, without an overlay";
        // The deck is Spanish and has an overlay, yet the loader must return the plain saved
        // picture. That follows from the cached entry, which was stored without an overlay.
        auto [loaded, error] = waitForImage([&](auto done) { deck->loadCoverThumbnailWithCompletionHandler(done); });
        EXPECT_TRUE(loaded == expected);
    }
}

// Covers two kinds of failure: a null image, refused by all six savers with the deck's own error,
// and a write that fails on disk. In both, no thumbnail may appear, since it would show a cover
// that was not saved.
TEST(ZEQDeckImages, SaveFailuresAreReportedAndLeaveTheThumbnailAlone)
{
    ZEQTest::TemporaryContainer container;
    auto deck = ZEQDeckTestAccess::makeDeck(makeDeckFolder("Failing"), "en");
    using Saver = void (ZEQDeck::*)(const ZEQImage&, ZEQDeckCompletion);
    const std::pair<const char*, Saver> savers[] = {
        {"cover", &ZEQDeck::saveCoverImage},
        {"cover-thumbnail", &ZEQDeck::saveCoverThumbnailImage},
        {"back", &ZEQDeck::saveBackImage},
        {"custom-cover", &ZEQDeck::saveCustomCoverImage},
        {"custom-back", &ZEQDeck::saveCustomBackImage},
        {"custom-base", &ZEQDeck::saveCustomBaseImage},
    };
    for (const auto& [name, save] : savers) {
        SCOPED_TRACE(name);
        auto error = waitForError([&](auto done) { ((*deck).*save)(ZEQImage(), done); });
        ASSERT_TRUE(error) << "no image is no success";
        EXPECT_EQ(error->domain, kZEQDeckErrorDomain);
        EXPECT_EQ(error->code, ZEQDeckErrorCodeWrongParameterSet);
    }
    // Checked after the whole loop, so it covers the two cover savers that derive a thumbnail as
    // well as the saver that writes one directly.
    EXPECT_FALSE(fs::exists(deck->coverThumbnailImageURL()));

    // A file where the folder "UserContents" should be: the custom cover cannot be written.
    ZEQTest::writeBytes(deck->presentedItemURL() + "/UserContents", "in the way");
    // The image is valid this time, so the error can only come from writing. The thumbnail must
    // wait for the cover: written first, it would remain behind after this failure.
    auto error = waitForError([&](auto done) { deck->saveCustomCoverImage(photo(0xFF000000), done); });
    ASSERT_TRUE(error);
    EXPECT_FALSE(fs::exists(deck->coverThumbnailImageURL()));
}

// The size is in points and depends on global settings, not on a deck. Word has a larger size for
// tablets, while Tamlo uses 124 by 173 on both devices.
TEST(ZEQDeckImages, ThumbnailSizeFollowsTheEditionAndTheDevice)
{
    struct Case {
        const char* name;
        ZEQEdition edition;
        ZEQDeviceProfile device;
        ZEQSize size;
    };
    const Case cases[] = {
        {"word-phone", ZEQEdition::Word, ZEQDeviceProfile::phone(), {138, 217}},
        {"word-tablet", ZEQEdition::Word, ZEQDeviceProfile::tablet(), {238, 368}},
        {"tamlo-phone", ZEQEdition::Tamlo, ZEQDeviceProfile::phone(), {124, 173}},
        {"tamlo-tablet", ZEQEdition::Tamlo, ZEQDeviceProfile::tablet(), {124, 173}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The edition and device are set through the container, which therefore has to be in place
        // before thumbnailSize is asked and must be renewed for each case.
        ZEQTest::TemporaryContainer container(c.edition, c.device);
        EXPECT_EQ(ZEQDeck::thumbnailSize(), c.size);
    }
}

// Deletion works in the order custom cover, thumbnail, custom base, and ends at the first file it
// cannot remove. The three rounds let it fail at the last step, fail at the first step and finally
// succeed. What was deleted before a failure stays deleted.
TEST(ZEQDeckImages, DeletionRemovesFilesAndCacheEntriesAndStopsAtTheFirstError)
{
    ZEQTest::TemporaryContainer container;
    std::string folder = makeDeckFolder("Deleting", "deck-with-overlays");
    auto deck = ZEQDeckTestAccess::makeDeck(folder, "en");
    // Saving the custom cover also creates the thumbnail, so two of the three files exist for the
    // first round and only the base is missing.
    ASSERT_FALSE(waitForError([&](auto done) { deck->saveCustomCoverImage(photo(0xFF000000), done); }));
    settleImageCache(deck);
    const std::string thumbnailKey = deck->keyForURL(deck->coverThumbnailImageURL());
    auto cache = ZEQImageCache::sharedCache();
    // Makes sure there is a cached entry to remove. Without this check the later test for its
    // absence could pass on an entry that was not there to begin with.
    ASSERT_FALSE(cache->memoryCachedImageForKey(thumbnailKey).isNull());

    // No custom base yet: the custom cover and the thumbnail go, then the missing base stops it.
    auto error = waitForError([&](auto done) { deck->deleteCustomArtworkWithCompletionHandler(done); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ZEQFileNoSuchFileError);
    EXPECT_FALSE(fs::exists(*deck->customCoverImageURL()));
    EXPECT_FALSE(fs::exists(deck->coverThumbnailImageURL()));
    // The entry must leave both memory and disk. A copy left in either place could still be served
    // as the thumbnail of a deleted cover.
    EXPECT_TRUE(cache->memoryCachedImageForKey(thumbnailKey).isNull());
    EXPECT_FALSE(fs::exists(cache->URLForKey(thumbnailKey)));

    // With a missing custom cover nothing after it is deleted.
    ASSERT_FALSE(waitForError([&](auto done) { deck->saveCustomBaseImage(photo(0xFF000000), done); }));
    ASSERT_FALSE(waitForError([&](auto done) { deck->saveCoverThumbnailImage(photo(0xFF000000), done); }));
    EXPECT_TRUE(waitForError([&](auto done) { deck->deleteCustomArtworkWithCompletionHandler(done); }));
    EXPECT_TRUE(fs::exists(deck->coverThumbnailImageURL()));
    EXPECT_TRUE(fs::exists(*deck->customBaseImageURL()));

    // Completes the set again. The base is the last to go, so its absence after this call shows
    // that the deletion ran to the end.
    ASSERT_FALSE(waitForError([&](auto done) { deck->saveCustomCoverImage(photo(0xFF000000), done); }));
    EXPECT_FALSE(waitForError([&](auto done) { deck->deleteCustomArtworkWithCompletionHandler(done); }));
    EXPECT_FALSE(fs::exists(*deck->customBaseImageURL()));
}

// Works with two decks, so that clearing one deck's entries can be told apart from clearing the
// whole cache. Cover files are removed at chosen points: after that, a successful load can only
// come from the cache, and a file-not-found error means that the entry is gone.
TEST(ZEQDeckImages, CacheSurvivesARestartAndIsEmptiedByAVersionChangeAndByInvalidation)
{
    ZEQTest::TemporaryContainer container;
    std::string folder = makeDeckFolder("Cached", "deck-with-overlays");
    auto deck = ZEQDeckTestAccess::makeDeck(folder, "es");
    auto other = ZEQDeckTestAccess::makeDeck(makeDeckFolder("Other", "deck-with-overlays"), "es");
    auto loadCover = [&](const std::shared_ptr<ZEQDeck>& which) {
        return waitForImage([&](auto done) { which->loadCoverImageWithCompletionHandler(done); });
    };
    ASSERT_FALSE(loadCover(deck).error);
    ASSERT_FALSE(loadCover(other).error);
    settleImageCache(deck);
    settleImageCache(other);

    // Without the cover file only the cache can answer, also after a restart.
    fs::remove(folder + "/Contents/Cover.png");
    // Replaces the shared cache object as a new start would, so the next answer has to come from
    // what was stored on disk.
    ZEQImageCache::resetSharedCache();
    auto afterRestart = loadCover(deck);
    ASSERT_FALSE(afterRestart.error);
    EXPECT_TRUE(isBlue(afterRestart.image.pixel(1, 1))) << "cached with its overlay";

    // Invalidation removes the deck's entries in every language, not another deck's.
    deck->setSelectedLocalization("en");
    ASSERT_FALSE(loadCover(other).error);
    // The cover file has to return for a moment, because the English composite was not cached yet
    // and can only be built from the file. After this load the deck has entries in two languages.
    fs::copy_file(fixture("deck-with-overlays/Contents/Cover.png"), folder + "/Contents/Cover.png");
    ASSERT_FALSE(loadCover(deck).error);
    settleImageCache(deck);
    fs::remove(folder + "/Contents/Cover.png");
    EXPECT_FALSE(waitForError([&](auto done) { deck->invalidateImageCacheWithCompletionHandler(done); }));
    EXPECT_EQ(loadCover(deck).error->code, ZEQFileNoSuchFileError);
    // The Spanish entry dates from before the restart. Asking for it again shows that the
    // invalidation was not limited to the language selected at the time.
    deck->setSelectedLocalization("es");
    EXPECT_EQ(loadCover(deck).error->code, ZEQFileNoSuchFileError);
    fs::remove(other->presentedItemURL() + "/Contents/Cover.png");
    EXPECT_FALSE(loadCover(other).error) << "another deck keeps its entries";

    // A new application version empties the cache at the next start.
    ZEQUserDefaults::standardUserDefaults().setObject(ZEQValue("0.9.1"), ZEQImageCache::kAutoInvalidationVersionKey);
    ZEQImageCache::resetSharedCache();
    EXPECT_EQ(loadCover(other).error->code, ZEQFileNoSuchFileError);
    settleImageCache(other);
}

// Guards against a deadlock: if waiting loads occupied all the workers, nothing would be left to
// produce the cache answers they wait for. Twenty loads against two starting workers force the
// pool to cope with that.
TEST(ZEQDeckImages, TwentyThumbnailLoadsAtOnceFinishOnAPoolStartedWithTwoWorkers)
{
    // A fresh process, so that the pool really starts with two workers: each load waits on its
    // deck's queue for the image cache, whose answers pass through the main queue.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ZEQTest::TemporaryContainer container;
    std::vector<std::string> folders;
    for (int index = 0; index < 20; ++index) {
        std::string folder = makeDeckFolder("Pool" + std::to_string(index), "deck-with-overlays");
        // Gives each deck a thumbnail file of its own, so the loads take the thumbnail route
        // instead of falling back to the cover.
        fs::copy_file(folder + "/Contents/Cover.png", folder + "/CoverThumbnail.png");
        folders.push_back(folder);
    }
    // The child must exit with code 0 and its error output must contain the quoted counts. It
    // leaves through _Exit, which runs no destructors and cannot hang on busy workers, so it
    // removes the temporary root itself. The wait has a limit, which turns a deadlock into exit
    // code 1. The worker count is printed for the reader and not compared.
    EXPECT_EXIT(
        {
            ZEQQueue::configureGlobalPool(2, 64);
            int answered = 0;
            int images = 0;
            std::vector<std::shared_ptr<ZEQDeck>> decks;
            for (const auto& folder : folders) {
                // The vector keeps the decks alive while their loads are under way.
                decks.push_back(ZEQDeckTestAccess::makeDeck(folder, "es"));
                decks.back()->loadPreferredCoverThumbnailWithCompletionHandler([&](ZEQImage image, std::optional<ZEQError>) {
                    ++answered;
                    // Counts only images with the Spanish blue on the left, so an answer with a
                    // plain thumbnail raises answered but not images.
                    images += isBlue(image.pixel(1, 1)) ? 1 : 0;
                });
            }
            bool finished = ZEQQueue::runMainUntil([&] { return answered == 20; }, 60);
            std::fprintf(stderr, "answered %d, composited %d, pool workers %d\n", answered, images, ZEQQueue::globalPoolWorkerCount());
            std::error_code ignored;
            fs::remove_all(std::getenv("BROVIX_TEST_ROOT"), ignored);
            std::_Exit(finished && images == 20 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "answered 20, composited 20");
}
