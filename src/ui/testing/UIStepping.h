#pragma once

// Stepped time for tests of screens, called on the main thread under an installed virtual clock
// (ZEQScopedVirtualClock): the clock moves a frame at a time, and real time passes in between for
// the work on other threads (deck loading, downloads, decoding), so that it keeps pace with the
// stepped clock.

#include <functional>

namespace ui::Testing {

// Steps a frame at a time until the condition holds; gives up after the stepped time (or a minute
// of real time). Answers whether it held.
bool stepUntil(const std::function<bool()>& condition, double steppedSeconds = 600);
// Steps the given time, a frame at a time.
void step(double steppedSeconds);

// Steps the given time a frame at a time, but stops the clock on every timer deadline inside a
// frame (a nanosecond past it, so that rounding never leaves it a frame late): what a timer starts
// (a sound, the next card) happens at its exact stepped time, not at the end of the frame. After
// each stop the animations tick and the main queue runs for the slice of real time (work on other
// threads that must keep pace, such as a recording, wants a longer slice).
void stepToDeadlines(double steppedSeconds, double mainQueueSliceSeconds = 0.0005);
// Like stepUntil, each frame stepped to its deadlines as stepToDeadlines does.
bool stepToDeadlinesUntil(const std::function<bool()>& condition, double steppedSeconds = 600, double mainQueueSliceSeconds = 0.0005);

// Like stepUntil, but after each frame it waits (in real time, up to the settle limit) until the
// background work that frame started has finished (see settle). Work that does not finish within
// the limit may be waiting for the stepped clock itself (a delayed retry, a timer on a background
// queue): the busy queues are named on the error stream and the clock moves on, waiting only
// briefly for the following frames until everything has settled once more.
bool stepSettledUntil(const std::function<bool()>& condition, double steppedSeconds = 600, double settleLimitSeconds = 30);
void stepSettled(double steppedSeconds);

// Runs the main queue, the stepped clock standing, until no background queue has work and the main
// queue has none waiting, or the real time has passed. Answers whether everything settled.
bool settle(double realSeconds = 30);

// Runs the main queue, the stepped clock standing, until the condition holds or the real time has
// passed; answers whether it held.
bool waitUntil(const std::function<bool()>& condition, double realSeconds = 30);

} // namespace ui::Testing
