/*
 * Hangs extra data on an alert through its associated values: a map from button index to pointer
 * under one key, one shared object under the other. The data lives with the alert, so no table is
 * kept here. The remaining functions build alerts with only a cancel button.
 */
#include "UIAlertView+UIQButtonContext.h"

#include <map>

namespace UIAlertView {

namespace {

constexpr const char* kContextsKey = "UIQButtonContexts";
constexpr const char* kUserInfoKey = "UIQUserInfo";

// Creates the map on first use, even for a mere lookup. The pointer form of any_cast reaches the
// stored map itself, so writes through the reference stay on the alert.
std::map<long, void*>& contexts(ui::AlertView& alert)
{
    auto& stored = alert.associatedValues()[kContextsKey];
    if (!stored.has_value())
        stored = std::map<long, void*>();
    return *std::any_cast<std::map<long, void*>>(&stored);
}

} // namespace

long addButtonWithTitle(ui::AlertView& alert, std::string title, void* context)
{
    long index = alert.addButtonWithTitle(std::move(title));
    // Only the raw pointer is kept: its owner must keep the target alive while it may be read.
    contexts(alert)[index] = context;
    return index;
}

void* buttonContextAtIndex(ui::AlertView& alert, long index)
{
    auto& map = contexts(alert);
    auto it = map.find(index);
    // Null also comes back for a button added with a null context.
    return it == map.end() ? nullptr : it->second;
}

std::shared_ptr<void> userInfo(ui::AlertView& alert)
{
    auto it = alert.associatedValues().find(kUserInfoKey);
    if (it == alert.associatedValues().end())
        return nullptr;
    // This cast throws unless the stored type is exactly shared_ptr<void>, which is what
    // setUserInfo stores.
    return std::any_cast<std::shared_ptr<void>>(it->second);
}

void setUserInfo(ui::AlertView& alert, std::shared_ptr<void> info)
{
    alert.associatedValues()[kUserInfoKey] = std::move(info);
}

std::shared_ptr<ui::AlertView> showAlertViewWithTitle(std::string title, std::string message, std::string cancelButtonTitle)
{
    auto alert = ui::AlertView::make(std::move(title), std::move(message), {}, std::move(cancelButtonTitle));
    alert->show();
    return alert;
}

std::shared_ptr<ui::AlertView> lowDiskSpaceWarningAlertView()
{
    return ui::AlertView::make("Your device is running out of space, so we can\u2019t download new decks!",
                               "To free up some more space, open Settings app, then navigate to General, Usage, and then Manage Storage.",
                               {}, std::string("OK"));
}

std::shared_ptr<ui::AlertView> noOnlineConnectionAlertView()
{
    return ui::AlertView::make("You are not connected to the internet.", "Please establish a connection to download more decks.", {},
                               std::string("OK"));
}

std::shared_ptr<ui::AlertView> noDownloadableContentAlertView()
{
    return ui::AlertView::make("No content available to download.", "Please update the downloadable decks and try again.", {},
                               std::string("OK"));
}

} // namespace UIAlertView
