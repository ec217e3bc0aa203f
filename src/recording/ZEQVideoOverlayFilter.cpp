/*
 * Places the overlay and draws it over the camera frame; when a size is empty the frame is drawn
 * alone.
 */
#include "ZEQVideoOverlayFilter.h"

std::optional<ZEQPixelRect> ZEQVideoOverlayFilter::overlayRect(ZEQPixelSize output, ZEQPixelSize overlay)
{
    if (output.isEmpty() || overlay.isEmpty())
        return std::nullopt;
    double w = overlay.width;
    double h = overlay.height;
    double H = output.height;
    // An output 480 high and an overlay of 100 x 50 give x = 10 and y = 480 - 55 = 425; the
    // overlay ends at 475, 5 above the bottom.
    return ZEQPixelRect{0.1 * w, H - 1.1 * h, w, h};
}

void ZEQVideoOverlayFilter::renderToFrame(RenderPass& pass)
{
    if (pass.isRenderingPrevented())
        return;
    pass.drawFirstInput();
    if (auto rect = overlayRect(pass.outputSize(), pass.secondInputSize()))
        pass.drawSecondInput(*rect);
}
