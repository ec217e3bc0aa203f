#pragma once

#include "ZEQError.h"
#include "ZEQValue.h"

#include <functional>
#include <optional>
#include <string>

// A photo of the saved-photos album (the album folder).
struct ALAsset {
    std::string path;
    ZEQDate creationDate;
};

namespace ALAssetsLibrary {

// The newest photo of the album, handed to the completion on the main queue as (asset, none). An
// album without photos (or without a folder yet) calls nothing. When the album cannot be read,
// the completion gets (none, error) at once.
void lastAssetWithCompletionHandler(std::function<void(std::optional<ALAsset> asset, std::optional<ZEQError> error)> completion);

// The same search on the calling thread (any thread): the newest photo, none for an album without
// photos, or the error when the album cannot be read. It reads the whole album folder.
ZEQResult<std::optional<ALAsset>> lastAsset();

} // namespace ALAssetsLibrary
