#pragma once

// The five sections of the deck shelf, top to bottom.
enum ZEQDeckCollectionSection : long {
    ZEQDeckCollectionSectionTop = 0,
    ZEQDeckCollectionSectionOwned = 1,
    ZEQDeckCollectionSectionStatus = 2,
    ZEQDeckCollectionSectionObtainable = 3,
    ZEQDeckCollectionSectionInfo = 4,
};
