#pragma once

#include "ZEQImage.h"

#include <string>

namespace ui {

// An image of the application's resources by name, without extension: "<name>@2x.png" and the
// like at their scale, else "<name>.png" (or ".jpg") at scale 1. The file that matches the
// screen's scale is preferred. The null image (logged) when there is none.
ZEQImage imageNamed(const std::string& name);

} // namespace ui
