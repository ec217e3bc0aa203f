#pragma once

#include "ZEQDeckTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

class ZEQCardDelegateProtocol;

// Posted on the main queue (object: the card) after a card's image has been replaced.
inline constexpr const char* ZECardImageDidChangeNotification = "ZECardImageDidChangeNotification";
// Posted on the main queue (object: the card) after a card's term has been replaced.
inline constexpr const char* ZECardLocalizedTermDidChangeNotification = "ZECardLocalizedTermDidChangeNotification";

// One card of a deck. The deck builds its cards; a card does no file work of its own.
class ZEQCard {
public:
    static std::shared_ptr<ZEQCard> cardWithImageURL(std::optional<std::string> imageURL, std::string localizedTerm,
                                                     std::string cardIdentifier, ZEQDeckType deckType,
                                                     std::weak_ptr<ZEQCardDelegateProtocol> delegate = {});

    const std::string& cardIdentifier() const { return m_cardIdentifier; }
    const std::string& localizedTerm() const { return m_localizedTerm; }
    // Set by the deck when it stores a new term for the card.
    void setLocalizedTerm(std::string term) { m_localizedTerm = std::move(term); }
    // The card's image file; it need not exist.
    const std::optional<std::string>& imageURL() const { return m_imageURL; }
    ZEQDeckType deckType() const { return m_deckType; }
    bool canUpdateImage() const { return m_deckType == ZEQDeckTypeScavengerHunt || m_deckType == ZEQDeckTypeCustom; }
    bool canUpdateLocalizedTerm() const { return m_deckType == ZEQDeckTypeCustom; }
    std::weak_ptr<ZEQCardDelegateProtocol> delegate() const { return m_delegate; }

    // The thumbnail beside the image: "Thumbnails/<image name>-thumb.<image extension>" in the
    // image's folder; none without an image file.
    std::optional<std::string> thumbnailImageURL() const;

    // Whether the image file exists.
    bool hasImage() const;

private:
    ZEQCard() = default;

    std::string m_cardIdentifier;
    std::string m_localizedTerm;
    std::optional<std::string> m_imageURL;
    ZEQDeckType m_deckType = ZEQDeckTypeDefault;
    std::weak_ptr<ZEQCardDelegateProtocol> m_delegate;
};
