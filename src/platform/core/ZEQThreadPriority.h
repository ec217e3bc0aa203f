#pragma once

// How the system's scheduler treats the calling thread. A new thread starts the way the thread
// that started it runs, so each kind of thread says which it is when it starts.
namespace ZEQThreadPriority {

// Work handed off to run in the background (the worker pool beneath the global and serial
// queues, a serial queue's own thread): it gets its fair share of the processor, but waking up
// does not push a running thread off its core, so the main thread finishes the frame it is
// drawing before a job it handed off takes the core.
void runAsBackgroundWork();

// Work that keeps time (the clock's timers, the camera and microphone, a movie's decoding and
// encoding): an ordinary thread, even when a background job started it.
void runAsTimedWork();

} // namespace ZEQThreadPriority
