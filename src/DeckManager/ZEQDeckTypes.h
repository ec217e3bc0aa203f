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
