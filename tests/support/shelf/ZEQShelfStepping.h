#pragma once

// The shelf's tests step time through the testing library's stepping (UIStepping.h); the names
// here are the ones they have always called.

#include "UIStepping.h"

namespace ZEQShelfStepping {

using ui::Testing::step;
using ui::Testing::stepSettled;
using ui::Testing::stepSettledUntil;
using ui::Testing::stepUntil;

} // namespace ZEQShelfStepping
