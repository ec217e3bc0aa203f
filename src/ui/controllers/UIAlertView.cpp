/*
 * Builds alerts and carries them from show to dismissal. show() puts the alert in a shared list
 * and hands its content to the panel layer; taps come back through tapButtonAtIndex. Taps and
 * dismissals from code meet in dismiss(), which tells the delegate, hides the panel and drops the
 * list's reference. Outside the visible state, both ways in do nothing.
 */
#include "UIAlertView.h"

#include "UIWeakCall.h"
#include "private/UIAlertPresenter.h"

#include <algorithm>

namespace ui {

namespace {
// The list is never destroyed, so it outlives every static object. Its shared pointers are what
// keep a shown alert alive.
std::vector<std::shared_ptr<AlertView>>& g_visible = *new std::vector<std::shared_ptr<AlertView>>();
}

std::shared_ptr<AlertView> AlertView::make(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                                           std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
{
    auto alert = std::make_shared<AlertView>();
    alert->m_title = std::move(title);
    alert->m_message = std::move(message);
    alert->m_delegate = std::move(delegate);
    // Added before the others so that it gets index 0: with cancel "No" and others "A" and "B",
    // the indices are 0, 1 and 2.
    if (cancelButtonTitle)
        alert->m_cancelIndex = alert->addButtonWithTitle(*cancelButtonTitle);
    for (auto& other : otherButtonTitles)
        alert->addButtonWithTitle(std::move(other));
    return alert;
}

std::shared_ptr<AlertView> AlertView::showWithTitle(std::string title, std::string message, std::optional<std::string> cancelButtonTitle,
                                                    std::vector<std::string> otherButtonTitles, Callback callback)
{
    auto alert = make(std::move(title), std::move(message), {}, std::move(cancelButtonTitle), std::move(otherButtonTitles));
    alert->m_callback = std::move(callback);
    alert->show();
    return alert;
}

AlertView::AlertView() = default;

AlertView::~AlertView() = default;

long AlertView::addButtonWithTitle(std::string title)
{
    m_buttons.push_back(std::move(title));
    return static_cast<long>(m_buttons.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(long index) const
{
    if (index < 0 || index >= numberOfButtons())
        return {};
    return m_buttons[static_cast<std::size_t>(index)];
}

long AlertView::firstOtherButtonIndex() const
{
    // With the cancel button at 0 the answer is 1; without one (-1) it is 0; with only a cancel
    // button it is -1.
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != m_cancelIndex)
            return i;
    return -1;
}

void AlertView::show()
{
    if (m_visible)
        return;
    m_visible = true;
    g_visible.push_back(shared_from_this());
    detail::showAlertPanel({this, m_title, m_message, m_buttons, m_cancelIndex, -1, false, weakCall(this, &AlertView::tapButtonAtIndex)});
}

void AlertView::tapButtonAtIndex(long buttonIndex)
{
    if (m_visible)
        dismiss(buttonIndex, true);
}

void AlertView::dismissWithClickedButtonIndex(long buttonIndex, bool)
{
    if (m_visible)
        dismiss(buttonIndex, false);
}

void AlertView::dismiss(long buttonIndex, bool clicked)
{
    // The list may hold the last reference, and erasing it below would otherwise destroy the alert
    // before "did dismiss" is sent.
    auto keep = shared_from_this();
    auto delegate = m_delegate.lock();
    if (clicked) {
        if (delegate)
            delegate->alertViewClickedButtonAtIndex(*this, buttonIndex);
        if (m_callback)
            m_callback(*this, buttonIndex);
    }
    if (delegate)
        delegate->alertViewWillDismissWithButtonIndex(*this, buttonIndex);
    m_visible = false;
    detail::hideAlertPanel(this);
    std::erase(g_visible, keep);
    if (delegate)
        delegate->alertViewDidDismissWithButtonIndex(*this, buttonIndex);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts()
{
    return g_visible;
}

} // namespace ui
