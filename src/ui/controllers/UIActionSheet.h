/*
 * Declares an action sheet and the delegate that hears about its buttons. The caller adds buttons,
 * marks the cancel and destructive ones by index, and shows the sheet; a tap or a dismissal from
 * code then closes it. A button's index is its position in the order of adding, wherever it is
 * drawn.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class ActionSheet;
class View;

// Every callback has an empty default, so a delegate overrides just what it needs. A tap calls
// clicked, will dismiss and did dismiss, in that order; a dismissal from code leaves out the
// first.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet& sheet, long buttonIndex) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet& sheet, long buttonIndex) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet& sheet, long buttonIndex) {}
};

// A list of choices that rises from the bottom of the screen, with an optional title; the cancel
// button is last. The delegate is held weakly; a shown sheet keeps itself alive until dismissed.
class ActionSheet : public std::enable_shared_from_this<ActionSheet> {
public:
    ActionSheet() = default;
    virtual ~ActionSheet();

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    std::shared_ptr<ActionSheetDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { m_delegate = std::move(delegate); }

    // Returns the new button's index, 0 for the first, ready to be passed to the index setters
    // below.
    long addButtonWithTitle(std::string title);
    long numberOfButtons() const { return static_cast<long>(m_buttons.size()); }
    // An index out of range gives an empty string.
    std::string buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return m_cancelIndex; }
    // Must be -1 or the index of an added button, because the presenter looks up the title with
    // it.
    void setCancelButtonIndex(long index) { m_cancelIndex = index; }
    long destructiveButtonIndex() const { return m_destructiveIndex; }
    void setDestructiveButtonIndex(long index) { m_destructiveIndex = index; }

    // Does nothing while the sheet is already visible.
    void showInView(View& view);
    bool isVisible() const { return m_visible; }
    void tapButtonAtIndex(long buttonIndex);
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated);

private:
    void dismiss(long buttonIndex, bool clicked);

    std::string m_title;
    std::weak_ptr<ActionSheetDelegate> m_delegate;
    std::vector<std::string> m_buttons;
    long m_cancelIndex = -1;
    long m_destructiveIndex = -1;
    bool m_visible = false;
};

} // namespace ui
