// The deck's look: the fonts its contents ship.

#include "ZEQDeck.h"

void ZEQDeck::cleanupAdditions()
{
    // FIXME: the look's fonts are not registered by anything yet, so there is nothing to unload.
}
