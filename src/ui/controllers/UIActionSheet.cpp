/*
 * Collects button titles, shows them through the shared alert presenter and reports the outcome to
 * the delegate. A tap and a dismissal from code both end in the same private step, which differs
 * only in whether a click is reported. A list of shown sheets owns each one while it is up, so a
 * sheet must itself be held by a std::shared_ptr.
 */
#include "UIActionSheet.h"

#include "UIView.h"
#include "UIWeakCall.h"
#include "private/UIAlertPresenter.h"

#include <vector>

namespace ui {

namespace {
std::vector<std::shared_ptr<ActionSheet>>& g_shownSheets = *new std::vector<std::shared_ptr<ActionSheet>>();
}

ActionSheet::~ActionSheet() = default;

long ActionSheet::addButtonWithTitle(std::string title)
{
    m_buttons.push_back(std::move(title));
    return static_cast<long>(m_buttons.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(long index) const
{
    if (index < 0 || index >= numberOfButtons())
        return {};
    return m_buttons[static_cast<std::size_t>(index)];
}

void ActionSheet::showInView(View&)
{
    if (m_visible)
        return;
    m_visible = true;
    g_shownSheets.push_back(shared_from_this());
    detail::showAlertPanel(
        {this, m_title, {}, m_buttons, m_cancelIndex, m_destructiveIndex, true, weakCall(this, &ActionSheet::tapButtonAtIndex)});
}

void ActionSheet::tapButtonAtIndex(long buttonIndex)
{
    if (m_visible)
        dismiss(buttonIndex, true);
}

void ActionSheet::dismissWithClickedButtonIndex(long buttonIndex, bool)
{
    if (m_visible)
        dismiss(buttonIndex, false);
}

void ActionSheet::dismiss(long buttonIndex, bool clicked)
{
    // Erasing the sheet from the list may drop its last other owner; this reference keeps it alive
    // for the final callback.
    auto keep = shared_from_this();
    auto delegate = m_delegate.lock();
    if (clicked && delegate)
        delegate->actionSheetClickedButtonAtIndex(*this, buttonIndex);
    if (delegate)
        delegate->actionSheetWillDismissWithButtonIndex(*this, buttonIndex);
    // The callbacks above still see a visible sheet. The one below sees a hidden one, so it may
    // show the sheet again.
    m_visible = false;
    detail::hideAlertPanel(this);
    std::erase(g_shownSheets, keep);
    if (delegate)
        delegate->actionSheetDidDismissWithButtonIndex(*this, buttonIndex);
}

} // namespace ui
