// The deck's answers to its cards: loading a card's image, thumbnail and result image (making the
// thumbnail when it is missing), and storing a new photo or term for a card the user may change.

#include "ZEQDeck.h"

#include "ZEQDeckLibraryCalls.h"

#include "NSError+ZEQAdditions.h"
#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "NSURL+ZEQAdditions.h"
#include "UIImage+ZEQAdditions.h"
#include "ZEQDeckBackColors.h"
#include "ZEQDeckFolder.h"
#include "ZEQFileIO.h"
#include "ZEQGroup.h"
#include "ZEQLog.h"
#include "ZEQWordCardFace.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {

constexpr double kThumbnailHeight = 64;
constexpr double kResultImageHeight = 180;
constexpr double kJPEGQuality = 1.0;
// The thumbnail and result-image requests that are kept; older ones still waiting are dropped,
// so that a scrolling card grid gets the cells it shows now.
constexpr std::size_t kKeptCardImageRequests = 7;
// How long a request holds its place on the card operation queue while its chain runs; past it
// the place is given up, and the chain still answers when it ends.
constexpr double kCardImageChainTimeoutSeconds = 60;

bool isSameImage(const ZEQImage& a, const ZEQImage& b)
{
    return a.impl() == b.impl() && a.size() == b.size();
}

// Runs the transform on the global queue and answers its image, and whether that is another
// image than the given one, on the main queue.
void transformOnGlobalQueue(const ZEQImage& image, std::function<ZEQImage(const ZEQImage&)> transform,
                            ZEQDeck::ZEQScaledImageCompletion completion)
{
    ZEQQueue::global().async([image, transform = std::move(transform), completion = std::move(completion)] {
        ZEQImage result = transform(image);
        bool changed = !isSameImage(result, image);
        ZEQQueue::main().async([completion, result = std::move(result), changed] {
            if (completion)
                completion(result, changed);
        });
    });
}

} // namespace

// --- Helpers ---

void ZEQDeck::loadImageAtURL(const std::optional<std::string>& imageURL, ZEQImageCompletion completion)
{
    ZEQQueue::global().async([imageURL, completion = std::move(completion)] {
        ZEQImage image;
        std::optional<ZEQError> error;
        if (imageURL) {
            NSFileCoordinator::coordinateReadingItemAtURL(*imageURL, 0, &error, [&](const std::string& path) {
                if (NSURL::quicklyCheckResourceIsReachableAndReturnError(path, nullptr))
                    image = ZEQImage::readFile(path).valueOr(ZEQImage());
            });
        }
        ZEQQueue::main().async([completion, image = std::move(image), error = std::move(error)] {
            if (completion)
                completion(image, error);
        });
    });
}

void ZEQDeck::saveImageAtURLCompletionHandler(const ZEQImage& image, const std::optional<std::string>& imageURL,
                                              ZEQDeckCompletion completion)
{
    const std::string function = ZEQ_FUNCTION_NAME;
    ZEQQueue::global().async([function, image, imageURL, completion = std::move(completion)] {
        auto logNoImageData = [&] {
            ZEQLog(function + ":" + std::to_string(__LINE__) + " - TODO: Error handling since there's no image data available");
        };
        if (image.isNull()) {
            logNoImageData();
            answerOnMainQueue(completion, std::nullopt);
            return;
        }
        if (!imageURL) {
            answerOnMainQueue(completion, NSError::errorWithZEQErrorCode(ZEQDeckErrorCodeWrongParameterSet));
            return;
        }
        const std::string folder = fs::path(*imageURL).parent_path().string();
        const std::string fileName = ZEQDeckFolder::lastPathComponent(*imageURL);
        std::optional<ZEQError> error;
        std::optional<ZEQError> coordinationError;
        NSFileCoordinator::coordinateWritingItemAtURL(folder, 0, &coordinationError, [&](const std::string& path) {
            auto data = image.jpegData(kJPEGQuality);
            if (!data) {
                logNoImageData();
                return;
            }
            std::string file = ZEQDeckFolder::appendingPathComponent(path, fileName);
            std::error_code failure;
            // The new file takes the old one's place in the rename that ends the atomic write, so
            // a write that fails (a full disk) leaves the card's old photo as it was.
            if (!NSURL::quicklyCheckResourceIsReachableAndReturnError(path, nullptr) && !fs::create_directories(path, failure) && failure) {
                error = ZEQPOSIXError(failure.value(), path);
                return;
            }
            error = ZEQFileIO::writeFileAtomically(file, data.value()).optionalError();
        });
        answerOnMainQueue(completion, coordinationError ? coordinationError : error);
    });
}

void ZEQDeck::scaleImage(const ZEQImage& image, double maxHeight, ZEQScaledImageCompletion completion)
{
    transformOnGlobalQueue(
        image, [maxHeight](const ZEQImage& source) { return UIImage::scaledImageWithMaxHeight(source, maxHeight); }, std::move(completion));
}

void ZEQDeck::cropAndScaleImage(const ZEQImage& image, ZEQSize size, ZEQScaledImageCompletion completion)
{
    transformOnGlobalQueue(
        image, [size](const ZEQImage& source) { return UIImage::croppedAndScaledImageForSize(source, size); }, std::move(completion));
}

// --- Loading ---

void ZEQDeck::cardLoadImageWithCompletionHandler(const std::shared_ptr<ZEQCard>& card, ImageCompletion completion)
{
    if (card && !card->imageURL()) {
        drawWordCardFace(card, std::move(completion));
        return;
    }
    const std::string function = ZEQ_FUNCTION_NAME;
    const int line = __LINE__;
    loadImageAtURL(card ? card->imageURL() : std::nullopt,
                   [function, line, completion = std::move(completion)](ZEQImage image, std::optional<ZEQError> error) {
                       if (error)
                           ZEQLog(function + ":" + std::to_string(line) + " Error loading image: " + error->description());
                       if (completion)
                           completion(image, error);
                   });
}

void ZEQDeck::cardLoadThumbnailImageWithCompletionHandler(const std::shared_ptr<ZEQCard>& card, ImageCompletion completion)
{
    loadCardImageOfHeight(card, kThumbnailHeight, std::move(completion));
}

void ZEQDeck::cardLoadResultImageWithCompletionHandler(const std::shared_ptr<ZEQCard>& card, ImageCompletion completion)
{
    loadCardImageOfHeight(card, kResultImageHeight, std::move(completion));
}

void ZEQDeck::loadCardImageOfHeight(const std::shared_ptr<ZEQCard>& card, double height, ImageCompletion completion)
{
    std::lock_guard lock(m_cardImageRequestsMutex);
    // Drop finished requests, then cancel the oldest of the rest so that, with the new one, the
    // newest seven remain. A running request is not stopped by this; one that has not started
    // never runs and never answers.
    std::erase_if(m_cardImageRequests, [](const std::weak_ptr<ZEQOperation>& request) {
        auto operation = request.lock();
        return !operation || operation->isFinished();
    });
    if (m_cardImageRequests.size() >= kKeptCardImageRequests) {
        std::size_t dropped = m_cardImageRequests.size() - (kKeptCardImageRequests - 1);
        for (std::size_t index = 0; index < dropped; ++index) {
            if (auto operation = m_cardImageRequests[index].lock())
                operation->cancel();
        }
        m_cardImageRequests.erase(m_cardImageRequests.begin(), m_cardImageRequests.begin() + static_cast<std::ptrdiff_t>(dropped));
    }

    auto deck = shared_from_this();
    auto operation = cardsOperationQueue().addOperation([deck, card, height, completion = std::move(completion)] {
        // The operation keeps its place until the chain has answered, so that at most two chains
        // run per deck. The chain's steps run on the global and the main queue.
        ZEQSemaphore answered;
        deck->loadOrMakeThumbnail(card, height, [completion, answered](ZEQImage image, std::optional<ZEQError> error) {
            if (completion)
                completion(image, error);
            answered.signal();
        });
        (void)answered.wait(kCardImageChainTimeoutSeconds);
    });
    m_cardImageRequests.push_back(operation);
}

// The thumbnail file when it exists, else the card image scaled to the height and stored as the
// thumbnail. Answers on the main queue.
void ZEQDeck::loadOrMakeThumbnail(const std::shared_ptr<ZEQCard>& card, double height, ImageCompletion completion)
{
    auto deck = shared_from_this();
    // A card without a file of its own has no thumbnail file either: its drawn face, scaled.
    if (card && !card->imageURL()) {
        drawWordCardFace(card, [deck, height, completion = std::move(completion)](ZEQImage face, std::optional<ZEQError> error) {
            deck->scaleImage(face, height, [completion, error](ZEQImage scaled, bool) { completion(scaled, error); });
        });
        return;
    }
    auto thumbnailURL = card ? card->thumbnailImageURL() : std::nullopt;
    loadImageAtURL(thumbnailURL, [deck, card, height, thumbnailURL,
                                  completion = std::move(completion)](ZEQImage thumbnail, std::optional<ZEQError> thumbnailError) {
        if (!thumbnail.isNull()) {
            completion(thumbnail, thumbnailError);
            return;
        }
        deck->loadImageAtURL(card ? card->imageURL() : std::nullopt, [deck, height, thumbnailURL,
                                                                      completion](ZEQImage image, std::optional<ZEQError> error) {
            if (error) {
                completion(image, error);
                return;
            }
            deck->scaleImage(image, height, [deck, thumbnailURL, completion](ZEQImage scaled, bool) {
                // A card without an image file gets here with no image: the save then logs and
                // writes nothing, and the answer is no image and no error.
                deck->saveImageAtURLCompletionHandler(
                    scaled, thumbnailURL, [scaled, completion](std::optional<ZEQError> saveError) { completion(scaled, saveError); });
            });
        });
    });
}

// A card made from a word alone (a Da Rud word list's) shows its word: its face is drawn in the
// deck's colours, on the global queue, and answered on the main queue.
void ZEQDeck::drawWordCardFace(const std::shared_ptr<ZEQCard>& card, ImageCompletion completion)
{
    const std::string word = card->localizedTerm();
    const auto back = backImageURL();
    const bool wide = cardAspectRatio() == 1;
    ZEQQueue::global().async([word, back, wide, completion = std::move(completion)] {
        ZEQImage face = ZEQWordCardFace::draw(word, ZEQDeckBackColors::shared().colorsOfBack(back), wide);
        ZEQQueue::main().async([completion, face = std::move(face)] {
            if (completion)
                completion(face, std::nullopt);
        });
    });
}

// --- Updates ---

void ZEQDeck::cardUpdateWithImageCompletionHandler(const std::shared_ptr<ZEQCard>& card, const ZEQImage& image, ErrorCompletion completion)
{
    ZEQDeckType type = deckType();
    if (type != ZEQDeckTypeCustom && type != ZEQDeckTypeScavengerHunt) {
        answerOnMainQueue(std::move(completion), NSError::errorWithZEQErrorCodeDeckIdentifier(
                                                     ZEQDeckErrorCodeContentModificationNotAllowedIdentifier, deckIdentifier()));
        return;
    }
    // Without an image or a file to hold it there is nothing to store, and saying so is better
    // than a success that leaves the old photo in place.
    if (image.isNull() || !card || !card->imageURL()) {
        answerOnMainQueue(std::move(completion),
                          NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeWrongParameterSet, deckIdentifier()));
        return;
    }
    auto deck = shared_from_this();
    scaleImage(image, ZEQDeckStoredCardPhotoHeight, [deck, card, completion = std::move(completion)](ZEQImage photo, bool) {
        deck->saveImageAtURLCompletionHandler(photo, card->imageURL(), [deck, card, photo, completion](std::optional<ZEQError> error) {
            if (error) {
                if (completion)
                    completion(error);
                return;
            }
            deck->scaleImage(photo, kResultImageHeight, [deck, card, completion](ZEQImage thumbnail, bool) {
                deck->saveImageAtURLCompletionHandler(thumbnail, card->thumbnailImageURL(), completion);
            });
        });
    });
}

void ZEQDeck::cardUpdateLocalizedTermCompletionHandler(const std::shared_ptr<ZEQCard>& card, const std::optional<std::string>& term,
                                                       ErrorCompletion completion)
{
    if (deckType() != ZEQDeckTypeCustom || !card) {
        if (completion) {
            completion(
                NSError::errorWithZEQErrorCodeDeckIdentifier(ZEQDeckErrorCodeContentModificationNotAllowedIdentifier, deckIdentifier()));
        }
        return;
    }
    // The card table is written as a property list, whose text must be UTF-8: a term that is not
    // (it can only come from a file) is refused before anything changes, rather than written into
    // a table that would not read back.
    if (term && !ZEQDeckFolder::isValidUTF8(*term)) {
        if (completion) {
            completion(NSError::errorWithZEQErrorCode(
                ZEQDeckErrorCodeWrongParameterSet,
                ZEQError::make(kZEQDeckErrorDomain, ZEQDeckErrorCodeWrongParameterSet, "The term of a card is not UTF-8 text."),
                deckIdentifier()));
        }
        return;
    }
    ZEQDictionary terms;
    if (auto current = customCardsLocalizations())
        terms = *current;
    if (term)
        terms[card->cardIdentifier()] = *term;
    else
        terms.erase(card->cardIdentifier());
    card->setLocalizedTerm(term.value_or(std::string()));
    setCustomCardsLocalizations(std::make_shared<const ZEQDictionary>(std::move(terms)));
    saveWithCompletionHandler(std::move(completion));
}
