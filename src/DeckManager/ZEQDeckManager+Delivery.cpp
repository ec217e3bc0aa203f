// The content host: its client and the catalogue update.

#include "ZEQDeckManager.h"

// FIXME: the content-host client is made here once it exists.
void ZEQDeckManager::setupContentHostClient()
{
}

// FIXME: the catalogue update starts here once the content-host client exists.
void ZEQDeckManager::updateDownloadableResources()
{
}
