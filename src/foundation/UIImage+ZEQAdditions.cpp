#include "UIImage+ZEQAdditions.h"

#include "ZEQAppEnvironment.h"
#include "ZEQImageCanvas.h"

#include <algorithm>
#include <cmath>

namespace UIImage {

namespace {

double screenScale()
{
    double scale = ZEQAppEnvironment::shared().deviceProfile().scale;
    return scale > 0 ? scale : 1;
}

double resolvedScale(double scale)
{
    return scale > 0 ? scale : screenScale();
}

bool hasNoArea(const ZEQImage& image)
{
    return image.isNull() || image.width() <= 0 || image.height() <= 0;
}

// Rounding up as the platform does it for the card face: in single precision.
double ceilSingle(double value)
{
    return std::ceil(static_cast<float>(value));
}

// The smallest rectangle on the pixel grid of `scale` that contains `rect`. The tolerance keeps
// an edge that lies on the grid up to rounding error from growing by a whole pixel.
ZEQRect expandedToPixels(ZEQRect rect, double scale)
{
    constexpr double tolerance = 1e-6;
    double left = std::floor(rect.x * scale + tolerance) / scale;
    double top = std::floor(rect.y * scale + tolerance) / scale;
    double right = std::ceil(rect.maxX() * scale - tolerance) / scale;
    double bottom = std::ceil(rect.maxY() * scale - tolerance) / scale;
    return {left, top, right - left, bottom - top};
}

} // namespace

ZEQImage scaledToSize(const ZEQImage& image, ZEQSize size, double scale)
{
    if (image.isNull() || size.isEmpty())
        return {};
    ZEQImageCanvas canvas(size, resolvedScale(scale));
    canvas.drawImage(image, {0, 0, size.width, size.height});
    return canvas.image();
}

ZEQImage scaledToAspectFitSize(const ZEQImage& image, ZEQSize size, double* ratio)
{
    if (hasNoArea(image)) {
        if (ratio)
            *ratio = 0;
        return image;
    }
    double r = std::min(size.width / image.width(), size.height / image.height());
    if (ratio)
        *ratio = r;
    return scaledToSize(image, {image.width() * r, image.height() * r});
}

ZEQImage resizedImageWithSize(const ZEQImage& image, ZEQSize size, double scale)
{
    if (image.isNull() || size.isEmpty())
        return {};
    ZEQImageCanvas canvas(size, resolvedScale(scale), !image.hasAlphaChannel());
    canvas.setInterpolation(ZEQImageCanvas::Interpolation::High);
    // The integral rectangle of (0, 0, size): its far edges rounded up to whole points.
    canvas.drawImage(image, {0, 0, std::ceil(size.width), std::ceil(size.height)});
    return canvas.image();
}

ZEQImage scaledImageWithMaxHeight(const ZEQImage& image, double height)
{
    if (height == 0 || hasNoArea(image))
        return image;
    double width = std::trunc(image.width() * height / image.height());
    return croppedAndScaledImageForSize(image, {width, height});
}

ZEQImage croppedAndScaledImageForSize(const ZEQImage& image, ZEQSize size)
{
    if (size.isEmpty() || hasNoArea(image) || (size.width == image.width() && size.height == image.height()))
        return image;
    double aspect = image.width() / image.height();
    ZEQRect rect;
    if (aspect >= size.width / size.height) {
        // As wide as the target or wider: full height, the sides cut off.
        rect = {(size.width - aspect * size.height) / 2, 0, aspect * size.height, size.height};
    } else {
        rect = {0, (size.height - size.width / aspect) / 2, size.width, size.width / aspect};
    }
    double scale = screenScale();
    ZEQImageCanvas canvas(size, scale, !image.hasAlphaChannel());
    canvas.setInterpolation(ZEQImageCanvas::Interpolation::High);
    canvas.drawImage(image, expandedToPixels(rect, scale));
    return canvas.image();
}

ZEQImage croppedImageWithRatio(const ZEQImage& image, ZEQSize ratio)
{
    if (hasNoArea(image) || ratio.isEmpty())
        return image;
    double w = image.width(), h = image.height();
    double side;
    ZEQPoint origin;
    if (w / h < ratio.width / ratio.height) {
        side = w;
        origin = {0, -(h - w) / 2};
    } else {
        side = h;
        origin = {-(w - h) / 2, 0};
    }
    ZEQImageCanvas canvas({side, side}, screenScale(), !image.hasAlphaChannel());
    canvas.setInterpolation(ZEQImageCanvas::Interpolation::High);
    canvas.drawImage(image, {origin.x, origin.y, w, h});
    return canvas.image();
}

double aspectRatioValue(const ZEQImage& image)
{
    return hasNoArea(image) ? 0 : image.width() / image.height();
}

ZEQImage imageWithForegroundImage(const ZEQImage& image, const ZEQImage& foreground)
{
    if (foreground.isNull() || image.isNull())
        return image;
    double w1 = image.width(), h1 = image.height();
    double w2 = foreground.width(), h2 = foreground.height();
    double maxWidth = std::max(w1, w2), maxHeight = std::max(h1, h2);
    // Both are centred in the larger of the two sizes, on a canvas of the receiver's size.
    ZEQImageCanvas canvas({w1, h1}, screenScale());
    canvas.drawImage(image, {(maxWidth - w1) / 2, (maxHeight - h1) / 2, w1, h1});
    canvas.drawImage(foreground, {(maxWidth - w2) / 2, (maxHeight - h2) / 2, w2, h2});
    return canvas.image();
}

ZEQImage imageWithBackgroundImage(const ZEQImage& image, const ZEQImage& background)
{
    if (background.isNull() || image.isNull())
        return image;
    return imageWithForegroundImage(background, image);
}

ZEQImage resizeImageToSize(const ZEQImage& background, ZEQSize size, ZEQEdgeInsets capInsets, const ZEQImage& foreground,
                           const std::optional<ZEQAttributedText>& term)
{
    if (size.isEmpty())
        return {};
    const double W = size.width, H = size.height;

    // A background of another height is first brought to the target height (within 999 points
    // of width); its cap insets follow it.
    ZEQImage stretchable = background;
    double ratio = 1;
    if (!hasNoArea(background) && background.height() != H)
        stretchable = scaledToAspectFitSize(background, {999, H}, &ratio);
    ZEQEdgeInsets caps{ceilSingle(capInsets.top * ratio), ceilSingle(capInsets.left * ratio), ceilSingle(capInsets.bottom * ratio),
                       ceilSingle(capInsets.right * ratio)};

    ZEQImageCanvas canvas(size, screenScale());
    canvas.drawStretchableImage(stretchable, caps, {0, 0, W, H});

    ZEQImageCanvas::TextOptions textOptions;
    textOptions.shrinkToFit = true;
    if (hasNoArea(foreground)) {
        // Without a card image there is nothing to centre on: the term fills the inner area.
        if (term) {
            textOptions.verticalAlignment = ZEQImageCanvas::VerticalAlignment::Center;
            canvas.drawText(*term, {caps.left, caps.top, W - caps.left - caps.right, H - caps.top - caps.bottom}, textOptions);
        }
        return canvas.image();
    }

    // The foreground is as high as the card and centred on the area inside the insets.
    double fh = ceilSingle(H);
    double fw = ceilSingle(foreground.width() * H / foreground.height());
    double x = caps.left + (W - caps.left - caps.right) / 2 - fw / 2;
    double y = caps.top + (H - caps.top - caps.bottom) / 2 - fh / 2;
    if (!term) {
        canvas.drawImage(foreground, {x, y, fw, fh});
        return canvas.image();
    }
    constexpr double shrink = 0.85;
    canvas.drawImage(foreground, {x + fw / 2 - shrink * fw / 2, y, shrink * fw, shrink * fh});
    // The term's frame is the foreground rectangle mirrored about the line at 0.9 x H, so that
    // the term begins over the lower part of the shrunken image; lines past the card's bottom
    // edge are cut off with the canvas.
    canvas.drawText(*term, {x, 1.8 * H - y - fh, fw, fh}, textOptions);
    return canvas.image();
}

} // namespace UIImage
