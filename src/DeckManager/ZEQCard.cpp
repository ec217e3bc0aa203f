/*
 * Builds cards and derives a card's thumbnail path from its image path, going to the disk only
 * when asked whether the image is there. A card without an image path has neither an image nor a
 * thumbnail.
 */
#include "ZEQCard.h"

#include "NSURL+ZEQAdditions.h"
#include "ZEQDeckFolder.h"

#include <filesystem>

std::shared_ptr<ZEQCard> ZEQCard::cardWithImageURL(std::optional<std::string> imageURL, std::string localizedTerm,
                                                   std::string cardIdentifier, ZEQDeckType deckType,
                                                   std::weak_ptr<ZEQCardDelegateProtocol> delegate)
{
    // The constructor is private, so std::make_shared could not reach it; the card is created with
    // new instead.
    std::shared_ptr<ZEQCard> card(new ZEQCard());
    card->m_imageURL = std::move(imageURL);
    card->m_localizedTerm = std::move(localizedTerm);
    card->m_cardIdentifier = std::move(cardIdentifier);
    card->m_deckType = deckType;
    card->m_delegate = std::move(delegate);
    return card;
}

bool ZEQCard::hasImage() const
{
    return m_imageURL && NSURL::quicklyCheckResourceIsReachableAndReturnError(*m_imageURL, nullptr);
}

std::optional<std::string> ZEQCard::thumbnailImageURL() const
{
    if (!m_imageURL)
        return std::nullopt;
    // "/d/Cards/7.png" gives "/d/Cards/Thumbnails/7-thumb.png"; a name without an extension gets
    // no trailing dot.
    std::filesystem::path image(*m_imageURL);
    std::string name = ZEQDeckFolder::lastPathComponent(*m_imageURL);
    std::string extension = ZEQDeckFolder::pathExtension(name);
    std::string thumbnail = ZEQDeckFolder::deletingPathExtension(name) + "-thumb" + (extension.empty() ? "" : "." + extension);
    return (image.parent_path() / "Thumbnails" / thumbnail).string();
}
