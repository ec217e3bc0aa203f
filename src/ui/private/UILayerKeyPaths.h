#pragma once

// The animatable key paths of a layer's state ("position", "transform.rotation.y", ...): how each
// is read and written. Not for use outside src/ui.

#include "UILayer.h"

#include <functional>
#include <string>

namespace ui::detail {

struct KeyPathAccess {
    const char* keyPath;
    std::function<AnimatableValue(const LayerState&)> get;
    std::function<bool(LayerState&, const AnimatableValue&)> set;
};

// The access of a key path; none (and a log line, once per key path) for one we do not know.
const KeyPathAccess* keyPathAccess(const std::string& keyPath);

} // namespace ui::detail
