#pragma once

#include "ZEQGeometry.h"
#include "ZEQImage.h"
#include "ZEQText.h"

#include <memory>

// An off-screen bitmap to draw into, in points at a scale: a canvas of W x H points at scale s
// has trunc(W x s) x trunc(H x s) pixels. A canvas with no pixels (a zero or negative side) is
// valid to draw into; it draws nothing and its image is the null image. A canvas is used by one
// thread at a time; separate canvases may be drawn on separate threads.
class ZEQImageCanvas {
public:
    enum class Interpolation { Default, High };
    enum class VerticalAlignment { Top, Center };

    // An opaque canvas starts black and gives an image without an alpha channel; any other
    // starts transparent.
    ZEQImageCanvas(ZEQSize size, double scale, bool opaque = false);
    ~ZEQImageCanvas();
    ZEQImageCanvas(const ZEQImageCanvas&) = delete;
    ZEQImageCanvas& operator=(const ZEQImageCanvas&) = delete;

    double scale() const;
    bool isEmpty() const;

    // High smooths the way the platform's high interpolation does, also when an image shrinks
    // to a fraction of its size.
    void setInterpolation(Interpolation interpolation);

    // The image stretched into the rectangle.
    void drawImage(const ZEQImage& image, ZEQRect rect);
    // A stretchable image: the four corners (the cap insets, in the image's points) keep their
    // size, the edges stretch along themselves and the middle stretches both ways. Caps that
    // together exceed the rectangle shrink in proportion.
    void drawStretchableImage(const ZEQImage& image, ZEQEdgeInsets capInsets, ZEQRect rect);
    void fillRect(ZEQRect rect, ZEQColor color);

    struct TextOptions {
        // Shrinks the font until the wrapped text fits the rectangle, never below the minimum;
        // without it the text is drawn at its own size and cut at the rectangle's edges.
        bool shrinkToFit = true;
        double minimumPointSize = 4;
        VerticalAlignment verticalAlignment = VerticalAlignment::Top;
    };
    // Draws the text wrapped at word boundaries into the rectangle, each line aligned as the text
    // says; nothing is drawn outside the rectangle. Answers the point size used (0 when nothing
    // was drawn).
    double drawText(const ZEQAttributedText& text, ZEQRect rect, const TextOptions& options);
    double drawText(const ZEQAttributedText& text, ZEQRect rect) { return drawText(text, rect, TextOptions{}); }

    // What has been drawn so far, at the canvas's scale.
    ZEQImage image() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
