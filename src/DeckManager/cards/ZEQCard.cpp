/*
 * Describes one card and passes its image loads and edits to a delegate, normally the deck, which
 * it holds weakly. When the delegate is gone, a load answers with a null image on the main queue
 * and an edit is refused. An accepted edit travels with a wrapped completion that posts the change
 * notification on success and then calls the caller's own completion. Loads and edits hand the
 * delegate a shared pointer to the card, so a card must be owned by a shared_ptr before they are
 * called.
 */
#include "ZEQCard.h"

#include "NSError+ZEQAdditions.h"
#include "NSURL+ZEQAdditions.h"
#include "ZEQDeck.h"
#include "ZEQDeckFolder.h"
#include "ZEQNotificationCenter.h"
#include "ZEQQueue.h"

#include <cstdio>

namespace {

constexpr const char* kThumbnailsFolder = "Thumbnails";
constexpr const char* kThumbnailSuffix = "-thumb";

// Gives the path without its last component and without the slash: "decks/one/ace.png" becomes
// "decks/one". A bare file name gives an empty folder.
std::string folderOf(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void answerNoImage(ZEQCard::ImageCompletion completion)
{
    if (!completion)
        return;
    // Queued even when the caller is already on the main thread, so the completion does not run
    // inside the load call.
    ZEQQueue::main().async([completion = std::move(completion)] { completion(ZEQImage(), std::nullopt); });
}

// Runs the completion directly, before the update call returns, on whatever thread the caller
// uses.
void refuse(const ZEQCard::ErrorCompletion& completion)
{
    if (completion)
        completion(NSError::cardRefusalError());
}

} // namespace

std::shared_ptr<ZEQCard> ZEQCard::cardWithImageURL(std::optional<std::string> imageURL, std::string localizedTerm,
                                                   std::string cardIdentifier, ZEQDeckType deckType,
                                                   std::weak_ptr<ZEQCardDelegateProtocol> delegate)
{
    std::shared_ptr<ZEQCard> card(new ZEQCard());
    card->m_imageURL = std::move(imageURL);
    card->m_localizedTerm.set(std::move(localizedTerm));
    card->m_cardIdentifier = std::move(cardIdentifier);
    card->m_deckType = deckType;
    card->m_delegate = std::move(delegate);
    return card;
}

// Works out the path only and does not check that the file exists. "one/ace.png" gives
// "one/Thumbnails/ace-thumb.png"; a name without an extension, "ace", gives "ace-thumb" with no
// trailing dot.
std::optional<std::string> ZEQCard::thumbnailImageURL() const
{
    if (!m_imageURL)
        return std::nullopt;
    std::string name = ZEQDeckFolder::lastPathComponent(*m_imageURL);
    std::string extension = ZEQDeckFolder::pathExtension(name);
    std::string thumbnailName = ZEQDeckFolder::deletingPathExtension(name) + kThumbnailSuffix
                                + (extension.empty() ? std::string() : "." + extension);
    std::string thumbnails = ZEQDeckFolder::appendingPathComponent(folderOf(*m_imageURL), kThumbnailsFolder);
    return ZEQDeckFolder::appendingPathComponent(thumbnails, thumbnailName);
}

bool ZEQCard::hasImage() const
{
    // Asks the file system on each call, so the answer follows files that appear or vanish. A card
    // without an image path has no image.
    return m_imageURL && NSURL::quicklyCheckResourceIsReachableAndReturnError(*m_imageURL, nullptr);
}

std::string ZEQCard::description() const
{
    char base[64];
    // The text needs about 30 of the 64 bytes with a 64-bit address, and snprintf() would cut a
    // longer one short rather than overrun the buffer.
    std::snprintf(base, sizeof base, "<ZEQCard: %p>", static_cast<const void*>(this));
    std::string file = m_imageURL ? ZEQDeckFolder::lastPathComponent(*m_imageURL) : std::string("(null)");
    return std::string(base) + " - term: '" + localizedTerm() + "' -> image file: '" + file + "'";
}

void ZEQCard::loadImageWithCompletionHandler(ZEQCard::ImageCompletion completion)
{
    // The locked pointer keeps the delegate alive for the duration of the call. Just one branch
    // runs, so the completion is moved from once.
    if (auto delegate = m_delegate.lock())
        delegate->cardLoadImageWithCompletionHandler(shared_from_this(), std::move(completion));
    else
        answerNoImage(std::move(completion));
}

void ZEQCard::loadThumbnailImageWithCompletionHandler(ZEQCard::ImageCompletion completion)
{
    if (auto delegate = m_delegate.lock())
        delegate->cardLoadThumbnailImageWithCompletionHandler(shared_from_this(), std::move(completion));
    else
        answerNoImage(std::move(completion));
}

void ZEQCard::loadResultImageWithCompletionHandler(ZEQCard::ImageCompletion completion)
{
    if (auto delegate = m_delegate.lock())
        delegate->cardLoadResultImageWithCompletionHandler(shared_from_this(), std::move(completion));
    else
        answerNoImage(std::move(completion));
}

// The deck answers on the main queue when it stored the change, so the notification goes out
// there, before the caller hears of it. A refusal by the deck may come on the caller's thread and
// posts nothing.
ZEQCard::ErrorCompletion ZEQCard::postingCompletion(const char* notificationName, ZEQCard::ErrorCompletion completion)
{
    // The returned completion owns the card, so the card survives until the delegate answers and
    // can be the object of the notification, even if the caller has let go of it.
    std::shared_ptr<ZEQCard> card = shared_from_this();
    std::string name = notificationName;
    return [card, name, completion = std::move(completion)](std::optional<ZEQError> error) {
        if (!error)
            ZEQNotificationCenter::defaultCenter().postNotificationName(name, card);
        // Called after the notification, so observers have already been told when the caller
        // continues. On an error this is the only thing that happens.
        if (completion)
            completion(std::move(error));
    };
}

void ZEQCard::updateWithImage(ZEQImage image, ZEQCard::ErrorCompletion completion)
{
    // Locked before the checks and held to the end, so the delegate cannot disappear between the
    // test and the call.
    auto delegate = m_delegate.lock();
    if (!canUpdateImage() || !delegate) {
        refuse(completion);
        return;
    }
    delegate->cardUpdateWithImageCompletionHandler(shared_from_this(), std::move(image),
                                                   postingCompletion(ZECardImageDidChangeNotification, std::move(completion)));
}

void ZEQCard::updateWithLocalizedTerm(std::optional<std::string> term, ZEQCard::ErrorCompletion completion)
{
    auto delegate = m_delegate.lock();
    if (!canUpdateLocalizedTerm() || !delegate) {
        refuse(completion);
        return;
    }
    // Captures by reference and moves the term and the completion out, so it may run only once and
    // must run before this function returns. It cannot be stored or queued for later.
    auto update = [&] {
        delegate->cardUpdateLocalizedTermCompletionHandler(
            shared_from_this(), std::move(term), postingCompletion(ZECardLocalizedTermDidChangeNotification, std::move(completion)));
    };
    // The deck stores a term by rewriting its custom card table from its current value; doing so
    // under the deck's change lock keeps concurrent edits of the same deck from undoing each other.
    if (auto deck = std::dynamic_pointer_cast<ZEQDeck>(delegate))
        deck->performCardSetChange(update);
    else
        update();
}
