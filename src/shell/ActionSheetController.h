#pragma once

#include "UIActionSheet.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

// An action sheet with one function per button, and one more that runs after any of them.
// Nothing in the application makes one.
class ActionSheetController : public ui::ActionSheetDelegate, public std::enable_shared_from_this<ActionSheetController> {
    struct PrivateKey {};

public:
    using Handler = std::function<void()>;

    // The sheet has the new controller as its delegate.
    static std::shared_ptr<ActionSheetController> make();
    explicit ActionSheetController(PrivateKey) {}

    const std::shared_ptr<ui::ActionSheet>& actionSheet() const { return m_actionSheet; }
    void setTitle(std::string title);
    long addButtonWithTitle(std::string title, Handler handler);
    long addCancelButtonWithTitle(std::string title, Handler handler);
    long addDestructiveButtonWithTitle(std::string title, Handler handler);
    void setDismissalHandler(Handler handler) { m_dismissalHandler = std::move(handler); }
    void showInView(ui::View& view);

    // Runs the tapped button's function (if any), then the dismissal handler (if any).
    void actionSheetWillDismissWithButtonIndex(ui::ActionSheet& sheet, long buttonIndex) override;

private:
    std::shared_ptr<ui::ActionSheet> m_actionSheet = std::make_shared<ui::ActionSheet>();
    std::map<long, Handler> m_buttonMap;
    Handler m_dismissalHandler;
};
