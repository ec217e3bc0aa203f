#pragma once

#include "ZEQValue.h"

#include <functional>
#include <string>
#include <vector>

// A service offered on a share sheet for the items shared (texts and file locations). The sheet
// asks whether it can perform, hands it the items, has it perform and learns from
// `activityDidFinish` when it is done.
class ZEQShareActivity {
public:
    enum class Category { Action, Share };

    virtual ~ZEQShareActivity() = default;

    virtual std::string activityType() const { return {}; }
    virtual std::string activityTitle() const { return {}; }
    // The name of the activity's image in the application's resources.
    virtual std::string activityImageName() const { return {}; }
    virtual Category activityCategory() const { return Category::Action; }

    virtual bool canPerformWithActivityItems(const std::vector<ZEQValue>& items) const { return false; }
    virtual void prepareWithActivityItems(const std::vector<ZEQValue>& items) {}
    virtual void performActivity() = 0;

    // Reports the end of the activity to the sheet, once per performance.
    void activityDidFinish(bool completed)
    {
        if (auto handler = std::move(completionHandler)) {
            completionHandler = nullptr;
            handler(completed);
        }
    }

    // Set by the sheet that presents the activity.
    std::function<void(bool completed)> completionHandler;
};
