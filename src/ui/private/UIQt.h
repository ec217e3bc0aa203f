#pragma once

// Conversions between the view layer's types and Qt's; not for use outside src/ui.

#include "UIBezierPath.h"
#include "UIFont.h"
#include "UIGeometry.h"
#include "UIGraphicsContext.h"
#include "ZEQColor.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace ui {

struct GraphicsContext::Impl {
    QPainter* painter = nullptr;
};

namespace detail {

inline QColor toQColor(const ZEQColor& c)
{
    return QColor::fromRgbF(static_cast<float>(std::clamp(c.red, 0.0, 1.0)), static_cast<float>(std::clamp(c.green, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.blue, 0.0, 1.0)), static_cast<float>(std::clamp(c.alpha, 0.0, 1.0)));
}

inline QRectF toQRectF(const Rect& r)
{
    return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height);
}

QPainterPath toQPainterPath(const BezierPath& path);
// The Qt font that draws the font: family resolved, size in points of a 72-dpi canvas.
QFont toQFont(const Font& font);
// A transparent (or opaque black) canvas whose points are pixels at 72 dpi, so that fonts sized
// in points come out in the layer's points. A lasting canvas, kept and drawn into again frame
// after frame, takes its pixels from allocatePixels.
QImage makeCanvas(int pixelWidth, int pixelHeight, bool opaque = false, bool lasting = false);
// Uninitialised premultiplied pixels for a picture that is kept; a large one's memory is taken in
// huge pages where the system offers them (see UIFont.cpp).
QImage allocatePixels(int pixelWidth, int pixelHeight);

} // namespace detail
} // namespace ui
