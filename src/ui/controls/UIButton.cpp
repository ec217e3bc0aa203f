/*
 * Keeps titles, title colours, images and background images in tables keyed by state bits and
 * shows the entries that match the current state. The setters change a table and call update(),
 * which also runs when the control's state changes. update() copies the looked-up values into
 * three subviews and asks for layout, and layoutSubviews() then places them.
 */
#include "UIButton.h"

namespace ui {

Button::Button(const Rect& frame)
    : Control(frame)
    , m_backgroundView(std::make_shared<ImageView>())
    , m_imageView(std::make_shared<ImageView>())
    , m_titleLabel(std::make_shared<Label>())
{
    m_titleLabel->setFont(Font::systemFont(15));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_imageView->setContentMode(ContentMode::Center);
    // The background goes in first so that the image and the title are stacked above it.
    addSubview(m_backgroundView);
    addSubview(m_imageView);
    addSubview(m_titleLabel);
    m_titleColors[ControlStateNormal] = ZEQColor::white();
    update();
}

template <typename T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& table, unsigned state)
{
    // The whole bit combination is tried first. Highlighted and selected together are 1 | 4 = 5,
    // so the order is 5, 4, 0; highlighted and disabled together are 3, which goes straight from 3
    // to 0 without trying 1 or 2.
    if (auto it = table.find(state); it != table.end())
        return it->second;
    // Highlighted or disabled while selected fall back to selected before normal.
    if (state & ControlStateSelected)
        if (auto it = table.find(ControlStateSelected); it != table.end())
            return it->second;
    if (auto it = table.find(ControlStateNormal); it != table.end())
        return it->second;
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, unsigned state)
{
    // No value removes the entry, so the state falls back again; an empty title is a value and
    // hides the normal one.
    if (title)
        m_titles[state] = *title;
    else
        m_titles.erase(state);
    update();
}

std::optional<std::string> Button::titleForState(unsigned state) const
{
    return lookup(m_titles, state);
}

void Button::setTitleColor(std::optional<ZEQColor> color, unsigned state)
{
    if (color)
        m_titleColors[state] = *color;
    else
        m_titleColors.erase(state);
    update();
}

std::optional<ZEQColor> Button::titleColorForState(unsigned state) const
{
    return lookup(m_titleColors, state);
}

void Button::setImage(ZEQImage image, unsigned state)
{
    // A null image means removal, so a state cannot be given "no image" while the normal state has
    // one.
    if (image.isNull())
        m_images.erase(state);
    else
        m_images[state] = std::move(image);
    update();
}

ZEQImage Button::imageForState(unsigned state) const
{
    return lookup(m_images, state).value_or(ZEQImage());
}

void Button::setBackgroundImage(ZEQImage image, unsigned state)
{
    if (image.isNull())
        m_backgroundImages.erase(state);
    else
        m_backgroundImages[state] = std::move(image);
    update();
}

ZEQImage Button::backgroundImageForState(unsigned state) const
{
    return lookup(m_backgroundImages, state).value_or(ZEQImage());
}

void Button::setContentEdgeInsets(EdgeInsets insets)
{
    m_contentInsets = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(EdgeInsets insets)
{
    m_titleInsets = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(EdgeInsets insets)
{
    m_imageInsets = insets;
    setNeedsLayout();
}

void Button::stateDidChange()
{
    update();
}

void Button::update()
{
    unsigned s = state();
    m_titleLabel->setText(titleForState(s).value_or(""));
    // White is the last resort when even the normal colour has been erased.
    m_titleLabel->setTextColor(titleColorForState(s).value_or(ZEQColor::white()));
    m_imageView->setImage(imageForState(s));
    m_backgroundView->setImage(backgroundImageForState(s));
    bool darken = m_adjustsImage && isHighlighted();
    m_imageView->setAlpha(darken ? 0.6 : 1.0);
    m_backgroundView->setAlpha(darken ? 0.6 : 1.0);
    // Comes after the darkening so that a disabled button's image gets 0.5 even while highlighted.
    // The background is left as it was set above.
    if (!isEnabled())
        m_imageView->setAlpha(0.5);
    // The new title or image may differ in size, so the pair has to be centred again.
    setNeedsLayout();
}

Size Button::sizeThatFits(Size) const
{
    // The size offered by the caller is ignored. A title 60 wide, an image 20 wide and side insets
    // of 10 give a width of 100; title and image insets do not count.
    Size title = m_titleLabel->text().empty() ? Size{} : m_titleLabel->sizeThatFits({});
    ZEQImage image = currentImage();
    return {title.width + image.width() + m_contentInsets.left + m_contentInsets.right,
            std::max(title.height, image.height()) + m_contentInsets.top + m_contentInsets.bottom};
}

void Button::layoutSubviews()
{
    Rect content = bounds().insetBy(m_contentInsets);
    m_backgroundView->setFrame(bounds());
    ZEQImage image = currentImage();
    Size imageSize{image.width(), image.height()};
    Size titleSize = m_titleLabel->text().empty() ? Size{} : m_titleLabel->sizeThatFits({});
    // The image keeps its full width and the title gets what is left, never less than zero. In a
    // content width of 100 with an image of 20, a title of 200 is cut to 80.
    titleSize.width = std::min(titleSize.width, std::max(0.0, content.width() - imageSize.width));
    // Image and title side by side, centred together.
    double total = imageSize.width + titleSize.width;
    // With a content width of 100, an image of 20 and a title of 50, the margin is 15: the image
    // starts at 15 and the title at 35.
    double x = content.minX() + (content.width() - total) / 2;
    m_imageView->setFrame(Rect{x, content.midY() - imageSize.height / 2, imageSize.width, imageSize.height}.insetBy(m_imageInsets));
    m_titleLabel->setFrame(Rect{x + imageSize.width, content.minY(),
                                image.isNull() ? content.width() - (x - content.minX()) * 2 : titleSize.width, content.height()}
                               .insetBy(m_titleInsets));
}

} // namespace ui
