#pragma once

#include "ZEQMotionSource.h"

#include <memory>

// The machine's own motion sensors through Qt Sensors (convertible laptops and tablets): the
// rotation sensor gives the attitude, the accelerometer gravity. Nullptr when Qt finds neither.
// Call on the main thread; the sensors report there.
std::shared_ptr<ZEQMotionSource> ZEQMakeQtMotionSourceIfAvailable();
