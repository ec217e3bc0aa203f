#pragma once

#include "ZEQCardDelegateProtocol.h"
#include "ZEQDeckTypes.h"
#include "ZEQGuarded.h"

#include <memory>
#include <optional>
#include <string>

// Posted on the main queue (object: the card) after a card's image has been replaced.
inline constexpr const char* ZECardImageDidChangeNotification = "ZECardImageDidChangeNotification";
// Posted on the main queue (object: the card) after a card's term has been replaced.
inline constexpr const char* ZECardLocalizedTermDidChangeNotification = "ZECardLocalizedTermDidChangeNotification";

// One card of a deck. The deck builds its cards; a card does no file work of its own: it checks
// whether a change is allowed and hands the work to its delegate, its deck.
class ZEQCard final : public std::enable_shared_from_this<ZEQCard> {
public:
    using ImageCompletion = ZEQCardDelegateProtocol::ImageCompletion;
    using ErrorCompletion = ZEQCardDelegateProtocol::ErrorCompletion;

    // A new card. Images may be replaced on scavenger-hunt and custom decks, terms only on custom
    // decks; the type is fixed here.
    static std::shared_ptr<ZEQCard> cardWithImageURL(std::optional<std::string> imageURL, std::string localizedTerm,
                                                     std::string cardIdentifier, ZEQDeckType deckType,
                                                     std::weak_ptr<ZEQCardDelegateProtocol> delegate = {});

    static std::string cardFileExtensionJPG() { return "jpg"; }
    static std::string cardFileExtensionPNG() { return "png"; }

    const std::string& cardIdentifier() const { return m_cardIdentifier; }
    // The word or phrase the card shows; may be empty. Its deck replaces it when the user edits it.
    std::string localizedTerm() const { return m_localizedTerm.get(); }
    void setLocalizedTerm(std::string term) { m_localizedTerm.set(std::move(term)); }
    // The card's image file; it need not exist. Cards made from words have none.
    const std::optional<std::string>& imageURL() const { return m_imageURL; }
    ZEQDeckType deckType() const { return m_deckType; }
    bool canUpdateImage() const { return m_deckType == ZEQDeckTypeScavengerHunt || m_deckType == ZEQDeckTypeCustom; }
    bool canUpdateLocalizedTerm() const { return m_deckType == ZEQDeckTypeCustom; }
    std::weak_ptr<ZEQCardDelegateProtocol> delegate() const { return m_delegate; }

    // "Thumbnails/<name>-thumb.<extension>" beside the image file; none without an image file.
    std::optional<std::string> thumbnailImageURL() const;
    // Whether the image file exists.
    bool hasImage() const;
    // For logs: "<ZEQCard: address> - term: '<term>' -> image file: '<file name>'".
    std::string description() const;

    // The image loads ask the deck and answer (image, error) on the main queue. A card whose deck
    // is gone answers no image and no error.
    void loadImageWithCompletionHandler(ImageCompletion completion);
    void loadThumbnailImageWithCompletionHandler(ImageCompletion completion);
    void loadResultImageWithCompletionHandler(ImageCompletion completion);

    // Stores a new photo through the deck. After the deck stored it, ZECardImageDidChangeNotification
    // is posted and then the completion runs, both on the main queue. A card that may not change
    // its image (or whose deck is gone) hands the completion the "ZEQCardError" refusal at once,
    // on the caller's thread.
    void updateWithImage(ZEQImage image, ErrorCompletion completion);
    // The same for the term (none removes it), with ZECardLocalizedTermDidChangeNotification.
    void updateWithLocalizedTerm(std::optional<std::string> term, ErrorCompletion completion);

private:
    ZEQCard() = default;
    ErrorCompletion postingCompletion(const char* notificationName, ErrorCompletion completion);

    std::string m_cardIdentifier;
    ZEQGuarded<std::string> m_localizedTerm;
    std::optional<std::string> m_imageURL;
    ZEQDeckType m_deckType = ZEQDeckTypeDefault;
    std::weak_ptr<ZEQCardDelegateProtocol> m_delegate;
};
