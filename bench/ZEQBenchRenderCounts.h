#pragma once

// The renderer's own counts over the measured frames, printed per frame beside the times: unlike
// the times, no processor changes them.

#include "UIRenderCounts.h"

#include <cstdio>

namespace ZEQBench {

// Counts the frames drawn between its making and `print`.
class RenderCountsPerFrame {
public:
    RenderCountsPerFrame() { ui::resetRenderCounts(); }

    void print(const char* what, std::size_t frames) const
    {
        const ui::RenderCounts counts = ui::renderCounts();
        const double n = frames > 0 ? static_cast<double>(frames) : 1;
        std::printf("%s per frame: %.0f pixels resampled, %.1f layers painted, %.2f layer pictures made\n", what,
                    static_cast<double>(counts.resampledPixels) / n, static_cast<double>(counts.layersPainted) / n,
                    static_cast<double>(counts.picturesRendered) / n);
    }
};

} // namespace ZEQBench
