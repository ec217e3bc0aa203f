#pragma once

#include "UIAlertView.h"

#include <memory>
#include <string>

// Per-button contexts and one object of user info on alerts, and the application's fixed alerts.
namespace UIAlertView {

// Adds a button and keeps the pointer for its index; answers the index.
long addButtonWithTitle(ui::AlertView& alert, std::string title, void* context);
// The pointer kept for the index, or null when none was kept.
void* buttonContextAtIndex(ui::AlertView& alert, long index);
std::shared_ptr<void> userInfo(ui::AlertView& alert);
void setUserInfo(ui::AlertView& alert, std::shared_ptr<void> userInfo);

// An alert with these texts, no delegate and only the cancel button, shown at once.
std::shared_ptr<ui::AlertView> showAlertViewWithTitle(std::string title, std::string message, std::string cancelButtonTitle);

// The fixed alerts (English texts, no delegate, not shown yet).
std::shared_ptr<ui::AlertView> lowDiskSpaceWarningAlertView();
std::shared_ptr<ui::AlertView> noOnlineConnectionAlertView();
std::shared_ptr<ui::AlertView> noDownloadableContentAlertView();

} // namespace UIAlertView
