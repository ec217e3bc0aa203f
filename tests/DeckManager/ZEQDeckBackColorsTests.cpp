#include "ZEQArtworkTestSupport.h"
#include "ZEQDeckBackColors.h"

#include <cstdint>
#include <filesystem>

namespace {

std::string bigEndian32(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string pngChunk(const std::string& type, const std::string& data)
{
    return bigEndian32(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian32(crc32(type + data));
}

const std::string kPNGSignature = "\x89PNG\r\n\x1a\n";

// A PNG of a few dozen bytes whose header declares 20 000 x 20 000 pixels, more than the decoder
// accepts; its image data is an empty stream.
std::string overLimitPNG()
{
    std::string header = bigEndian32(20000) + bigEndian32(20000) + std::string("\x08\x06\x00\x00\x00", 5);
    const std::string emptyStream("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    return kPNGSignature + pngChunk("IHDR", header) + pngChunk("IDAT", emptyStream) + pngChunk("IEND", "");
}

std::string pngOf(int side, std::uint32_t argb)
{
    auto data = ZEQImage::make(side, side, 1.0, argb).pngData();
    EXPECT_TRUE(data.ok());
    return data.ok() ? std::string(data->begin(), data->end()) : std::string();
}

// A deck of the word edition whose contents' back holds the bytes (none: no back), and a card of a
// word list, which has no picture file and shows a drawn face.
struct WordDeck {
    std::shared_ptr<ZEQDeck> deck;
    std::shared_ptr<ZEQCard> card;
    std::string back;
};

WordDeck makeWordDeck(const std::string& name, const std::optional<std::string>& backBytes)
{
    auto deck = ZEQDeckTestAccess::makeDeck(ZEQArtworkTest::makeDeckFolder(name));
    deck->setDeckType(ZEQDeckTypeDefault);
    const std::string back = *deck->backImageURL();
    if (backBytes) {
        std::filesystem::create_directories(std::filesystem::path(back).parent_path());
        ZEQTest::writeBytes(back, *backBytes);
    }
    return {deck, ZEQCard::cardWithImageURL(std::nullopt, "Cat", "Cat", ZEQDeckTypeDefault, deck), back};
}

ZEQImage loadFace(const WordDeck& words)
{
    auto [face, error] = ZEQArtworkTest::waitForImage([&](auto done) { words.deck->cardLoadImageWithCompletionHandler(words.card, done); });
    EXPECT_FALSE(error);
    return face;
}

// The colour of the band at the top of a face, as straight RGB.
std::uint32_t bandOf(const ZEQImage& face)
{
    return face.isNull() ? 0 : face.pixel(face.pixelWidth() / 2, 4) & 0xFFFFFF;
}

constexpr std::uint32_t kGreyBand = 0x969696; // 150, 150, 150

} // namespace

TEST(ZEQDeckBackColors, ABackThatGivesNoColoursGivesGreyFacesAndIsReadOnce)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        std::optional<std::string> back;
        std::optional<int> decodeError; // what the back's own decoding answers
        std::size_t reads;
    };
    const Case cases[] = {
        {"missing", std::nullopt, std::nullopt, 0},
        {"corrupt", kPNGSignature + "not the rest of a picture", ZEQImageErrorCodeDamaged, 1},
        {"over-the-pixel-limit", overLimitPNG(), ZEQImageErrorCodeTooLarge, 1},
        {"too-small-to-sample", pngOf(4, 0xFFC03020), std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto words = makeWordDeck(std::string("Back") + std::to_string(&c - cases), c.back);
        if (c.decodeError) {
            auto decoded = ZEQImage::readFile(words.back);
            ASSERT_FALSE(decoded.ok());
            EXPECT_EQ(decoded.error().code, *c.decodeError) << decoded.error().description();
        }

        // A round's faces and the card grid's thumbnails and results all take the back's colours.
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(bandOf(loadFace(words)), kGreyBand);
        auto [thumbnail, thumbnailError] = ZEQArtworkTest::waitForImage(
            [&](auto done) { words.deck->cardLoadThumbnailImageWithCompletionHandler(words.card, done); });
        EXPECT_EQ(thumbnail.height(), 64);
        auto [result, resultError] = ZEQArtworkTest::waitForImage(
            [&](auto done) { words.deck->cardLoadResultImageWithCompletionHandler(words.card, done); });
        EXPECT_EQ(result.height(), 180);

        EXPECT_EQ(ZEQDeckBackColors::shared().readsOfBack(words.back), c.reads);
    }
}

TEST(ZEQDeckBackColors, ABackIsReadAgainOnlyWhenItsFileChanges)
{
    ZEQTest::TemporaryContainer container;
    auto words = makeWordDeck("ChangingBack", kPNGSignature + "damaged");
    const auto& colors = ZEQDeckBackColors::shared();

    EXPECT_EQ(bandOf(loadFace(words)), kGreyBand);
    EXPECT_EQ(colors.readsOfBack(words.back), 1u);

    // A content update brings a back that decodes: its colour is taken at once, and kept.
    ZEQTest::writeBytes(words.back, pngOf(64, 0xFF3060C0));
    EXPECT_EQ(bandOf(loadFace(words)), 0x3060C0u);
    EXPECT_EQ(bandOf(loadFace(words)), 0x3060C0u);
    EXPECT_EQ(colors.readsOfBack(words.back), 2u);

    // And a damaged one again is grey, read once more.
    ZEQTest::writeBytes(words.back, kPNGSignature + "damaged again");
    EXPECT_EQ(bandOf(loadFace(words)), kGreyBand);
    EXPECT_EQ(bandOf(loadFace(words)), kGreyBand);
    EXPECT_EQ(colors.readsOfBack(words.back), 3u);

    // A back that goes away gives grey faces and is not read.
    std::filesystem::remove(words.back);
    EXPECT_EQ(bandOf(loadFace(words)), kGreyBand);
    EXPECT_EQ(colors.readsOfBack(words.back), 3u);
}
