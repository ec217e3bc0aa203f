/*
 * Tries the possible file names in order of preference and returns the first image that can be
 * read. An unreadable file is logged and passed over, and nothing is kept here between calls.
 */
#include "UIImage.h"

#include "UIScreen.h"
#include "ZEQAppEnvironment.h"
#include "ZEQLog.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace ui {

ZEQImage imageNamed(const std::string& name)
{
    const std::string folder = ZEQAppEnvironment::shared().resourcesPath() + "/";
    int screenScale = static_cast<int>(std::lround(Screen::main().scale()));
    std::vector<int> scales{screenScale};
    // On a screen of scale 2 the order is 2, 3, 1: after the exact match, larger files come before
    // smaller ones.
    for (int s : {3, 2, 1})
        if (s != screenScale)
            scales.push_back(s);
    for (int scale : scales) {
        for (const char* extension : {".png", ".jpg"}) {
            std::string path = folder + name + (scale == 1 ? "" : "@" + std::to_string(scale) + "x") + extension;
            // With an error code, a path that cannot be examined counts as absent instead of
            // throwing.
            std::error_code error;
            if (!std::filesystem::is_regular_file(path, error))
                continue;
            auto image = ZEQImage::readFile(path, scale);
            if (image)
                return image.value();
            ZEQLog("The image " + path + " could not be read: " + image.error().localizedDescription);
        }
    }
    ZEQLog("No image named " + name + " in the resources.");
    return {};
}

} // namespace ui
