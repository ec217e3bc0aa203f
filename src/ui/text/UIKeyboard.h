#pragma once

#include "UIGeometry.h"

namespace ui {

// The notices of the on-screen keyboard. A desktop has a real keyboard, so the view layer posts
// these itself: "will show" when a text field or text view becomes first responder while no other
// one is, and "will hide" when the last one gives it up (checked one main-queue turn later, so
// that focus moving from one field to another keeps the keyboard up). The "did" notices follow
// after the keyboard's animation time, measured by the shared clock. The keyboard takes no room:
// its frames are empty rectangles along the bottom of the screen.
inline constexpr const char* KeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* KeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* KeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* KeyboardDidHideNotification = "UIKeyboardDidHideNotification";

// User-info keys: the frames are `ui::Rect` values (screen coordinates), the duration a double
// (seconds) and the curve an int (0: ease in and out).
inline constexpr const char* KeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* KeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* KeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* KeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

class Keyboard {
public:
    static constexpr double kAnimationSeconds = 0.25;
    // Whether the keyboard counts as shown.
    static bool isShown();
};

namespace detail {
// Called by text fields and text views when they become or stop being first responder.
void textInputBeganEditing();
void textInputEndedEditing();
} // namespace detail

} // namespace ui
