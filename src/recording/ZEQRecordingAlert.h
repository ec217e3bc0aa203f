#pragma once

#include <functional>
#include <string>
#include <vector>

// The alerts that the sharing helpers show. The view layer installs the presenter that puts them
// on screen; tests install one that answers on cue.
struct ZEQAlertRequest {
    std::string title;
    std::string message;
    std::string cancelButtonTitle;
    std::vector<std::string> otherButtonTitles;
};

// Button indexes: 0 is the cancel button, then the other buttons in order. The presenter calls
// the answer once, on the main queue.
using ZEQAlertAnswer = std::function<void(int buttonIndex)>;
using ZEQAlertPresenter = std::function<void(const ZEQAlertRequest&, ZEQAlertAnswer)>;

namespace ZEQRecordingAlerts {

void setPresenter(ZEQAlertPresenter presenter);
// Shows the alert; without a presenter it is logged and answered with its cancel button.
void show(const ZEQAlertRequest& request, ZEQAlertAnswer answer);

} // namespace ZEQRecordingAlerts
