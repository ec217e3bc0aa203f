#pragma once

#include "UIGeometry.h"

// The swipe that puts a round away: where the game follows the finger, in which direction it
// leaves, and whether letting go now cancels the round. Pure arithmetic, so that the table of
// drags can be checked without a screen.
struct ZEQPutAwayGesture {
    // The axis lock: none chosen yet, horizontal, vertical.
    enum Axis : int { AxisNone = 0, AxisHorizontal = 1, AxisVertical = 2 };
    // Directions of the slide away: up, down, right, left.
    enum Direction : int { DirectionUp = 0, DirectionDown = 1, DirectionRight = 2, DirectionLeft = 3 };

    ui::Point offset; // where the game is moved to
    Direction direction = DirectionUp;
    bool released = false; // letting go here cancels the round
    Axis axis = AxisNone;  // the axis the move runs along
    double half = 0;       // half the screen along that axis
    Axis lock = AxisNone;  // the lock after this move

    // One change of the pan with translation (tx, ty) on a screen of width W and height H (W the
    // long side) under the current lock. Equal translations count as vertical. The lock is taken
    // once the translation along the chosen axis, either way, passes a tenth of H.
    static ZEQPutAwayGesture step(ui::Point translation, double width, double height, Axis lock);

    // How long the slide away takes: 0.25 s for a game dragged half a screen, 0.5 s for none.
    double slideDurationSeconds() const;
};
