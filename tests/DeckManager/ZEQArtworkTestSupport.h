#pragma once

#include "ZEQDeckTestAccess.h"
#include "ZEQImageCache.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

// Helpers of the artwork, card-image and look tests.
namespace ZEQArtworkTest {

inline const std::string kBundle = ZEQAppEnvironment::kWordBundleIdentifier;

inline std::string fixture(const std::string& name)
{
    return ZEQTest::fixturesPath() + "/DeckManager/fixtures/" + name;
}

inline std::string blockFontPath()
{
    return ZEQTest::fixturesPath() + "/platform/fixtures/fonts/BrovixTestBlocks.ttf";
}

// A copy of a fixture deck folder (or an empty one) named as the deck <bundle>.Deck.<name>.
inline std::string makeDeckFolder(const std::string& name, const std::optional<std::string>& fixtureName = std::nullopt)
{
    std::string folder = ZEQDeckTest::makeDecksFolder() + "/" + kBundle + ".Deck." + name;
    std::filesystem::create_directories(folder);
    if (fixtureName) {
        std::filesystem::copy(fixture(*fixtureName), folder,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    return folder;
}

inline int alphaOf(std::uint32_t argb)
{
    return static_cast<int>(argb >> 24);
}
inline int redOf(std::uint32_t argb)
{
    return static_cast<int>((argb >> 16) & 0xFF);
}
inline int greenOf(std::uint32_t argb)
{
    return static_cast<int>((argb >> 8) & 0xFF);
}
inline int blueOf(std::uint32_t argb)
{
    return static_cast<int>(argb & 0xFF);
}

struct ImageAnswer {
    ZEQImage image;
    std::optional<ZEQError> error;
};

// Starts an image request and runs the main queue until it has answered; checks that the answer
// came asynchronously, on the main queue.
inline ImageAnswer waitForImage(const std::function<void(ZEQImageCompletion)>& start)
{
    bool answered = false;
    bool returned = false;
    ImageAnswer answer;
    start([&](ZEQImage image, std::optional<ZEQError> error) {
        EXPECT_TRUE(ZEQQueue::isMainThread());
        EXPECT_TRUE(returned) << "the completion ran inside the call";
        EXPECT_FALSE(answered) << "a second answer";
        answer = {std::move(image), std::move(error)};
        answered = true;
    });
    returned = true;
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return answered; }, 20.0)) << "no answer";
    return answer;
}

// The same for a request that answers an error or none.
inline std::optional<ZEQError> waitForError(const std::function<void(ZEQDeckCompletion)>& start)
{
    bool answered = false;
    bool returned = false;
    std::optional<ZEQError> result;
    start([&](std::optional<ZEQError> error) {
        EXPECT_TRUE(ZEQQueue::isMainThread());
        EXPECT_TRUE(returned) << "the completion ran inside the call";
        EXPECT_FALSE(answered) << "a second answer";
        result = std::move(error);
        answered = true;
    });
    returned = true;
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return answered; }, 20.0)) << "no answer";
    return result;
}

// Runs the main queue until the image cache has done everything asked of it so far.
inline void settleImageCache()
{
    auto cache = ZEQImageCache::sharedCache();
    waitForError([&](ZEQDeckCompletion done) { cache->removeImageForKeyCompletionHandler("settling", std::move(done)); });
}

// The same for a deck: its image-processing queue, which may still store a loaded image in the
// cache after it has answered, and then the cache.
inline void settleImageCache(const std::shared_ptr<ZEQDeck>& deck)
{
    bool idle = false;
    deck->imageProcessingQueue().async([&idle] { ZEQQueue::main().async([&idle] { idle = true; }); });
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return idle; }, 20.0));
    settleImageCache();
}

} // namespace ZEQArtworkTest
