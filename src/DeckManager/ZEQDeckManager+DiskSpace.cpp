// The watching of free disk space.

#include "ZEQDeckManager.h"

// FIXME: free disk space is not watched yet.
void ZEQDeckManager::setupDiskSpaceTimer()
{
}

void ZEQDeckManager::cleanupDiskSpaceTimer()
{
}
