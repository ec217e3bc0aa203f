/*
 * Shows an image by handing it to the layer as contents, with no drawing code of its own. The
 * image setters and the highlight flag all lead to update(), which picks one of two images. The
 * content mode is translated into the layer's gravity, which decides how the image is scaled or
 * placed.
 */
#include "UIImageView.h"

namespace ui {

namespace {

ContentsGravity gravityFor(ContentMode mode)
{
    switch (mode) {
    case ContentMode::ScaleToFill:
    // Redraw has no gravity of its own and stretches like ScaleToFill.
    case ContentMode::Redraw:
        return ContentsGravity::Resize;
    case ContentMode::ScaleAspectFit:
        return ContentsGravity::ResizeAspect;
    case ContentMode::ScaleAspectFill:
        return ContentsGravity::ResizeAspectFill;
    case ContentMode::Center:
        return ContentsGravity::Center;
    case ContentMode::Top:
        return ContentsGravity::Top;
    case ContentMode::Bottom:
        return ContentsGravity::Bottom;
    case ContentMode::Left:
        return ContentsGravity::Left;
    case ContentMode::Right:
        return ContentsGravity::Right;
    case ContentMode::TopLeft:
        return ContentsGravity::TopLeft;
    case ContentMode::TopRight:
        return ContentsGravity::TopRight;
    case ContentMode::BottomLeft:
        return ContentsGravity::BottomLeft;
    case ContentMode::BottomRight:
        return ContentsGravity::BottomRight;
    }
    // Reached only by a value outside the cases above, which is stretched too.
    return ContentsGravity::Resize;
}

} // namespace

ImageView::ImageView(const Rect& frame)
    : View(frame)
{
    // Lets touches go to the views around it, such as a button that holds this view.
    setUserInteractionEnabled(false);
}

ImageView::ImageView(ZEQImage image)
    : ImageView(Rect{0, 0, image.width(), image.height()})
{
    // The size was read in the delegated constructor, before the image is moved from here.
    setImage(std::move(image));
}

void ImageView::setImage(ZEQImage image)
{
    m_image = std::move(image);
    update();
}

void ImageView::setHighlightedImage(ZEQImage image)
{
    m_highlightedImage = std::move(image);
    update();
}

void ImageView::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

void ImageView::setContentMode(ContentMode mode)
{
    View::setContentMode(mode);
    layer().setContentsGravity(gravityFor(mode));
}

Size ImageView::sizeThatFits(Size) const
{
    // Measures the normal image even while the highlighted one is showing.
    return {m_image.width(), m_image.height()};
}

void ImageView::update()
{
    // Without a highlighted image the normal one stays up, so highlighting does not blank the
    // view.
    layer().setContents(m_highlighted && !m_highlightedImage.isNull() ? m_highlightedImage : m_image);
}

} // namespace ui
