#pragma once

#include "ZEQShareActivity.h"

#include <functional>

// A share-sheet activity that runs a callback: it can perform with any items, and performing runs
// `activityBlock` (when set), reports the activity finished with success and forgets the block.
class ZEQActivity : public ZEQShareActivity {
public:
    std::function<void()> activityBlock;

    bool canPerformWithActivityItems(const std::vector<ZEQValue>& items) const override { return true; }
    void performActivity() override;
};
