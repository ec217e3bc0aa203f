#pragma once

#include "ZEQTwoInputFilter.h"

#include <optional>

// Draws the overlay image (the second input) into each camera frame (the first input), unscaled,
// near the frame's bottom-left corner: inset from the corner by a tenth of the overlay's own width
// and height. Rows run downwards, so that corner is at x = 0, y = H of the output frame.
class ZEQVideoOverlayFilter : public ZEQTwoInputFilter {
public:
    // The overlay's rectangle in output pixels for an output of W x H and an overlay of w x h:
    // x from 0.1 w to 1.1 w, y from H - 1.1 h to H - 0.1 h; none when a size is empty.
    static std::optional<ZEQPixelRect> overlayRect(ZEQPixelSize output, ZEQPixelSize overlay);

protected:
    void renderToFrame(RenderPass& pass) override;
};
