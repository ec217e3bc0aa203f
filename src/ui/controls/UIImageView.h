/*
 * Declares a view that holds a normal and an optional highlighted image and passes the one in
 * force to its layer.
 */
#pragma once

#include "UIView.h"

namespace ui {

// Shows an image, placed in its bounds by its content mode.
class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = {});
    explicit ImageView(ZEQImage image);

    const ZEQImage& image() const { return m_image; }
    void setImage(ZEQImage image);
    const ZEQImage& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(ZEQImage image);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    // Overridden because the mode must also reach the layer as its gravity.
    void setContentMode(ContentMode mode) override;
    Size sizeThatFits(Size size) const override;

private:
    // Must run after a change to any of the three fields below.
    void update();

    ZEQImage m_image;
    ZEQImage m_highlightedImage;
    bool m_highlighted = false;
};

} // namespace ui
