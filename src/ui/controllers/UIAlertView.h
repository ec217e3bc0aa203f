#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& alert, long buttonIndex) {}
    virtual void alertViewCancel(AlertView& alert) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView& alert, long buttonIndex) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView& alert, long buttonIndex) {}
};

// A modal message with buttons, drawn above every window. Its texts are plain and shown as they
// stand. The cancel button (when given) has index 0, the other buttons follow in order. A tap on
// a button tells the delegate (held weakly) "clicked", then "will dismiss", then "did dismiss";
// the callback form reports the tapped index to one function instead. Several alerts shown at
// once stack: the newest is in front. A shown alert keeps itself alive until it is dismissed.
class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    using Callback = std::function<void(AlertView& alert, long buttonIndex)>;

    static std::shared_ptr<AlertView> make(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                                           std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
    // The callback form: shows the alert at once and reports the tapped index to `callback`.
    static std::shared_ptr<AlertView> showWithTitle(std::string title, std::string message, std::optional<std::string> cancelButtonTitle,
                                                    std::vector<std::string> otherButtonTitles, Callback callback);
    AlertView();
    virtual ~AlertView();

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const std::string& message() const { return m_message; }
    void setMessage(std::string message) { m_message = std::move(message); }
    std::shared_ptr<AlertViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { m_delegate = std::move(delegate); }
    void setCallback(Callback callback) { m_callback = std::move(callback); }

    long addButtonWithTitle(std::string title);
    long numberOfButtons() const { return static_cast<long>(m_buttons.size()); }
    std::string buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return m_cancelIndex; }
    void setCancelButtonIndex(long index) { m_cancelIndex = index; }
    long firstOtherButtonIndex() const;

    void show();
    bool isVisible() const { return m_visible; }
    // Goes away as if the button had been tapped, but without "clicked".
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated);
    // What a tap on the button does.
    void tapButtonAtIndex(long buttonIndex);

    // Values other code keeps on the alert (the platform's associated objects).
    std::map<std::string, std::any>& associatedValues() { return m_associated; }

    // The alerts on screen, oldest first (tests).
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

protected:
    virtual void dismiss(long buttonIndex, bool clicked);

private:
    std::string m_title;
    std::string m_message;
    std::weak_ptr<AlertViewDelegate> m_delegate;
    Callback m_callback;
    std::vector<std::string> m_buttons;
    long m_cancelIndex = -1;
    bool m_visible = false;
    std::map<std::string, std::any> m_associated;
};

} // namespace ui
