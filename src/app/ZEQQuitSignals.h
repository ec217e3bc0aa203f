#pragma once

// Turns SIGTERM and SIGINT into an orderly quit: the first one asks the Qt event loop to end, so
// that the game finishes its work as when its window is closed; a second one while that runs ends
// the process at once.
class ZEQQuitSignals {
public:
    // First thing in main: from here on a quit signal is kept until the event loop can take it.
    static void install();
    // On the main thread once the application object exists: the event loop takes kept and later
    // signals.
    static void listen();
};
