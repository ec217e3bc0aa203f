#pragma once

#include "ZEQError.h"
#include "ZEQImage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ZEQCard;

// What a card asks of its deck: a card does no file work itself. Each operation answers through
// its completion; where and when is stated with the deck's implementation.
class ZEQCardDelegateProtocol {
public:
    using ImageCompletion = std::function<void(ZEQImage image, std::optional<ZEQError> error)>;
    using ErrorCompletion = std::function<void(std::optional<ZEQError> error)>;

    virtual ~ZEQCardDelegateProtocol() = default;

    virtual void cardLoadImageWithCompletionHandler(const std::shared_ptr<ZEQCard>& card, ImageCompletion completion) = 0;
    virtual void cardLoadThumbnailImageWithCompletionHandler(const std::shared_ptr<ZEQCard>& card, ImageCompletion completion) = 0;
    virtual void cardLoadResultImageWithCompletionHandler(const std::shared_ptr<ZEQCard>& card, ImageCompletion completion) = 0;
    virtual void cardUpdateWithImageCompletionHandler(const std::shared_ptr<ZEQCard>& card, const ZEQImage& image,
                                                      ErrorCompletion completion) = 0;
    // A term of none removes the card's own term.
    virtual void cardUpdateLocalizedTermCompletionHandler(const std::shared_ptr<ZEQCard>& card, const std::optional<std::string>& term,
                                                          ErrorCompletion completion) = 0;
};
