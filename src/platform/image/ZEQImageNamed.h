#pragma once

#include "ZEQImage.h"

#include <string>

// An image of the application's resources by its name, without extension: the PNG drawn for the
// device's scale ("<name>@2x.png" on a 2x device) when there is one, else the plain "<name>.png"
// at scale 1. The null image when neither exists or can be decoded.
ZEQImage ZEQImageNamed(const std::string& name);
