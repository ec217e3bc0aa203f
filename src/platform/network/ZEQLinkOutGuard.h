#pragma once

#include <functional>

// Every web page that leaves the application passes a guard first: the application installs its
// parental gate here at start. Code far from the screens (the sharing helpers) asks through this
// seam, so that it needs no screen of its own. Main thread only.
namespace ZEQLinkOutGuard {

// The guard is handed the verdict and calls it exactly once: true when the page may open.
using Verdict = std::function<void(bool allowed)>;
using Guard = std::function<void(Verdict verdict)>;

// An empty guard removes the installed one.
void setGuard(Guard guard);
bool hasGuard();
// Asks the installed guard. Without one nothing may leave the application: the verdict is false
// (on the next turn of the main queue, like any answer of a guard).
void requestLinkOut(Verdict verdict);

} // namespace ZEQLinkOutGuard
