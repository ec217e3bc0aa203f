#pragma once

// The bridge between ZEQImage and QImage, for the platform and view layers only.

#include "ZEQImage.h"

#include <QImage>

struct ZEQImage::Impl {
    QImage image;  // Format_ARGB32_Premultiplied
    double scale = 1.0;
    bool hasAlphaChannel = true;
};

namespace ZEQImageQt {

// Converts to ARGB32 premultiplied when needed; a null QImage gives the null image. The image
// keeps an alpha channel when the QImage has one.
ZEQImage fromQImage(QImage image, double scale = 1.0);
// The pixels as a QImage (shared, not copied). The null image gives a null QImage.
QImage toQImage(const ZEQImage& image);

} // namespace ZEQImageQt
