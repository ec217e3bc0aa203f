#pragma once

// The kind of a deck, as stored under "ZEQDeckType" in its Deck.plist.
enum ZEQDeckType : int {
    ZEQDeckTypeUnknown = -1,
    ZEQDeckTypeDefault = 0,
    ZEQDeckTypeScavengerHunt = 1,
    ZEQDeckTypeCustom = 2,
};

// Where a deck stands. There is no state 7.
enum ZEQDeckState : int {
    ZEQDeckStateError = -1,
    ZEQDeckStateUnknown = 0,
    ZEQDeckStateListed = 1,
    ZEQDeckStatePlayable = 2,
    ZEQDeckStateDownloadingContent = 3,
    ZEQDeckStateInstallingContent = 4,
    ZEQDeckStateDownloadingStoreContent = 5,
    ZEQDeckStateInstallingStoreContent = 6,
    ZEQDeckStateObtainable = 8,
};

// Which contents an installation brings: the deck's playable contents (tested against and stored
// as the content version) or the preview contents of an offered deck (the store content version).
enum ZEQDeckContentType : int {
    ZEQDeckContentTypeContent = 1,
    ZEQDeckContentTypeStoreContent = 2,
};

// Where installed contents come from.
enum ZEQDeckContentSource : int {
    ZEQDeckContentSourceBundle = 1,            // a folder inside the application's resources, used in place
    ZEQDeckContentSourceBundledArchive = 2,    // a ZIP archive in the resources
    ZEQDeckContentSourceDownloadedArchive = 3, // a downloaded ZIP archive
    ZEQDeckContentSourceFolder = 4,            // a folder to copy
};
