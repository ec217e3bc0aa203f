#pragma once

// The bridge between ZEQImage and QImage, for the platform and view layers only.

#include "ZEQImage.h"

#include <QImage>
#include <QRectF>

class QPainter;

struct ZEQImage::Impl {
    QImage image; // Format_ARGB32_Premultiplied
    double scale = 1.0;
    bool hasAlphaChannel = true;
    std::optional<ZEQEdgeInsets> capInsets; // set on stretchable images
};

namespace ZEQImageQt {

// Converts to ARGB32 premultiplied when needed; a null QImage gives the null image. The image
// keeps an alpha channel when the QImage has one.
ZEQImage fromQImage(QImage image, double scale = 1.0);
// The pixels as a QImage (shared, not copied). The null image gives a null QImage.
QImage toQImage(const ZEQImage& image);
// Draws a stretchable image into the rectangle (the painter's coordinates, in points): the corners
// keep their size, the edges stretch along themselves and the middle both ways. Caps that together
// exceed the image or the rectangle shrink in proportion. The painter's own hints decide the
// filtering.
void drawStretchable(QPainter& painter, const ZEQImage& image, ZEQEdgeInsets capInsets, const QRectF& rect);

} // namespace ZEQImageQt
