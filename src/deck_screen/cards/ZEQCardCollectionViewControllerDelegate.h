#pragma once

#include "ZEQImage.h"

#include <functional>
#include <memory>

class ZEQCard;
class ZEQCardCollectionViewController;

// What the card grid asks of the screen that holds it (the deck screen): photos for new cards,
// for a card again and for the cover, and showing a card on the card paper.
class ZEQCardCollectionViewControllerDelegate {
public:
    virtual ~ZEQCardCollectionViewControllerDelegate() = default;
    virtual void captureNewCardAction(ZEQCardCollectionViewController& sender) = 0;
    virtual void captureCardAction(ZEQCardCollectionViewController& sender) = 0;
    virtual void captureCoverAction(ZEQCardCollectionViewController& sender) = 0;
    virtual void userDidSelectCard(const std::shared_ptr<ZEQCard>& card, ZEQImage image, std::function<void()> completion) = 0;
};
