#pragma once

#include "UIApplication.h"
#include "UITesting.h"
#include "ZEQClock.h"
#include "ZEQDefaultImageWindow.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQTestSupport.h"

#include <string>
#include <vector>

// What the shell's tests share: the sounds it asked for, and a lid that is taken down again.
struct ShellSoundRecorder {
    std::vector<std::string> played;
    std::vector<std::string> loaded;
    ZEQInterfaceSounds::ScopedListener listener{ZEQInterfaceSounds::Listener{
        [this](const std::string& key) { played.push_back(key); },
        [this](const std::string& key) { loaded.push_back(key); },
        {},
    }};
};

// A device with the screen size and machine identifier.
inline ZEQDeviceProfile deviceProfile(double width, double height, const char* machine = "iPhone6,1")
{
    ZEQDeviceProfile p;
    p.screenWidthPoints = width;
    p.screenHeightPoints = height;
    p.machineIdentifier = machine;
    return p;
}

// Takes down a lid that a test left up (under a virtual clock) and forgets the application.
inline void takeDownLaunchLid()
{
    if (ZEQDefaultImageWindow::currentWindow()) {
        ZEQScopedVirtualClock clock;
        ZEQDefaultImageWindow::hideDefaultImageWindowAnimated(false);
        ui::Testing::advance(0.5);
    }
    ZEQQueue::drainMain();
    ui::Application::shared().reset();
}
