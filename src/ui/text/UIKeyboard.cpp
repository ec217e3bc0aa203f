/*
 * Keeps one flag for whether the keyboard counts as shown and posts the notices when it changes.
 * Text inputs report the start and end of editing; a start shows the keyboard at once, an end
 * hides it only after a later check on the main queue.
 */
#include "UIKeyboard.h"

#include "UIResponder.h"
#include "UIScreen.h"
#include "UITextField.h"
#include "UITextView.h"
#include "ZEQNotificationCenter.h"
#include "ZEQQueue.h"
#include "private/UIInternal.h"

#include <QGuiApplication>
#include <QInputMethod>

namespace ui {

namespace {

bool g_shown = false;
ZEQCancelToken g_didNotice;

void post(const char* name)
{
    const Rect screen = Screen::main().bounds();
    const Rect bottom{0, screen.height(), screen.width(), 0};
    ZEQUserInfo info{
        {KeyboardFrameBeginUserInfoKey, bottom},
        {KeyboardFrameEndUserInfoKey, bottom},
        {KeyboardAnimationDurationUserInfoKey, Keyboard::kAnimationSeconds},
        {KeyboardAnimationCurveUserInfoKey, 0},
    };
    ZEQNotificationCenter::defaultCenter().post({name, nullptr, std::move(info)});
}

void change(bool show)
{
    if (g_shown == show)
        return;
    // Set before the notice goes out, so that observers asking isShown() get the new state.
    g_shown = show;
    // A hide 0.1 seconds after a show drops the pending "did show"; only "did hide" follows, 0.25
    // seconds after the hide.
    if (g_didNotice)
        g_didNotice->cancel();
    post(show ? KeyboardWillShowNotification : KeyboardWillHideNotification);
    g_didNotice = ZEQQueue::main().after(Keyboard::kAnimationSeconds,
                                         [show] { post(show ? KeyboardDidShowNotification : KeyboardDidHideNotification); });
}

bool textInputIsFirstResponder()
{
    Responder* first = detail::firstResponder();
    return dynamic_cast<TextField*>(first) || dynamic_cast<TextView*>(first);
}

// The desktop's input method follows the edited text.
void updateInputMethod()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

} // namespace

bool Keyboard::isShown()
{
    return g_shown;
}

void detail::textInputBeganEditing()
{
    change(true);
    updateInputMethod();
}

void detail::textInputEndedEditing()
{
    updateInputMethod();
    // By the time this runs, another text input may have become first responder, and the keyboard
    // then stays.
    ZEQQueue::main().async([] {
        if (!textInputIsFirstResponder())
            change(false);
    });
}

} // namespace ui
