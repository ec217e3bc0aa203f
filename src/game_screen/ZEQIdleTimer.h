#pragma once

// The idle timer of the platform: whether the screen may dim and lock while nobody touches it. A
// desktop keeps the flag only (the game screen turns it off for the round and on again after);
// changes are logged.
namespace ZEQIdleTimer {

bool isIdleTimerDisabled();
void setIdleTimerDisabled(bool disabled);

} // namespace ZEQIdleTimer
