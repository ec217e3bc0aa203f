#pragma once

#include "ZEQImage.h"

#include <functional>
#include <memory>
#include <string>

class ZEQDeck;

// Renders a custom deck's cover or back from the user's photo and the title; the completion
// takes the rendered image.
using ZEQCustomCoverImageCreationBlock =
    std::function<void(std::shared_ptr<ZEQDeck> deck, ZEQImage photo, std::string title, std::function<void(ZEQImage image)> completion)>;
