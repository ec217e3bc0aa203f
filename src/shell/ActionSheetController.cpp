/*
 * Files a function under the index the sheet gives a button and calls it when the sheet reports
 * that index on dismissal. The cancel and destructive variants go through the plain one, then mark
 * the returned index.
 */
#include "ActionSheetController.h"

std::shared_ptr<ActionSheetController> ActionSheetController::make()
{
    auto controller = std::make_shared<ActionSheetController>(PrivateKey{});
    // Set here because a constructor has no shared pointer to its own object yet.
    controller->m_actionSheet->setDelegate(controller);
    return controller;
}

void ActionSheetController::setTitle(std::string title)
{
    m_actionSheet->setTitle(std::move(title));
}

long ActionSheetController::addButtonWithTitle(std::string title, Handler handler)
{
    long index = m_actionSheet->addButtonWithTitle(std::move(title));
    // An empty handler leaves no entry, so that button runs only the dismissal handler.
    if (handler)
        m_buttonMap[index] = std::move(handler);
    return index;
}

long ActionSheetController::addCancelButtonWithTitle(std::string title, Handler handler)
{
    long index = addButtonWithTitle(std::move(title), std::move(handler));
    m_actionSheet->setCancelButtonIndex(index);
    return index;
}

long ActionSheetController::addDestructiveButtonWithTitle(std::string title, Handler handler)
{
    long index = addButtonWithTitle(std::move(title), std::move(handler));
    m_actionSheet->setDestructiveButtonIndex(index);
    return index;
}

void ActionSheetController::showInView(ui::View& view)
{
    m_actionSheet->showInView(view);
}

void ActionSheetController::actionSheetWillDismissWithButtonIndex(ui::ActionSheet&, long buttonIndex)
{
    // Keeps the controller alive if a handler drops the last outside reference.
    auto keep = shared_from_this();
    if (auto it = m_buttonMap.find(buttonIndex); it != m_buttonMap.end() && it->second)
        it->second();
    if (m_dismissalHandler)
        m_dismissalHandler();
}
