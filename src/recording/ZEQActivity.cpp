/*
 * Runs the stored callback, reports success, then drops the callback and whatever it captured.
 */
#include "ZEQActivity.h"

void ZEQActivity::performActivity()
{
    if (activityBlock)
        activityBlock();
    activityDidFinish(true);
    activityBlock = nullptr;
}
