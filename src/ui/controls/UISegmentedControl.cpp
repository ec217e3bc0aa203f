/*
 * Shows titles side by side as labels with thin dividers and keeps one of them, or none, selected.
 * Changes to the set of segments go through rebuild, which recreates the subviews; changes of
 * selection or tint go through restyle, which recolours the existing ones. Labels run parallel to
 * the titles by index, and the other methods rely on that. A click is turned into an index by its
 * horizontal position, not by which label was hit.
 */
#include "UISegmentedControl.h"

#include "UILabel.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kBorderWidth = 1;
constexpr double kCornerRadius = 4;

} // namespace

SegmentedControl::SegmentedControl(const Rect& frame, const std::vector<std::string>& titles)
    : Control(frame)
    , m_titles(titles)
{
    setClipsToBounds(true);
    layer().setCornerRadius(kCornerRadius);
    layer().setBorderWidth(kBorderWidth);
    rebuild();
}

void SegmentedControl::insertSegmentWithTitle(const std::string& title, long index)
{
    // An index past the end appends, and a negative one inserts at the front.
    index = std::clamp(index, 0L, numberOfSegments());
    m_titles.insert(m_titles.begin() + index, title);
    // The selection follows its segment: with 2 selected, an insertion at 1 moves it to 3. No
    // selection is -1, below any clamped index, so it stays as it is.
    if (m_selected >= index)
        ++m_selected;
    rebuild();
}

void SegmentedControl::removeAllSegments()
{
    m_titles.clear();
    m_selected = kNoSegment;
    rebuild();
}

std::string SegmentedControl::titleForSegmentAtIndex(long index) const
{
    if (index < 0 || index >= numberOfSegments())
        return {};
    return m_titles[static_cast<std::size_t>(index)];
}

void SegmentedControl::setTitle(const std::string& title, long index)
{
    if (index < 0 || index >= numberOfSegments())
        return;
    m_titles[static_cast<std::size_t>(index)] = title;
    // Same index as the title, because rebuild creates one label per title in order; no rebuild is
    // needed for a new text.
    m_labels[static_cast<std::size_t>(index)]->setText(title);
}

void SegmentedControl::setSelectedSegmentIndex(long index)
{
    // An index out of range, kNoSegment included, clears the selection.
    m_selected = (index >= 0 && index < numberOfSegments()) ? index : kNoSegment;
    restyle();
}

void SegmentedControl::setTintColor(ZEQColor color)
{
    m_tint = color;
    restyle();
}

void SegmentedControl::setFont(const Font& font)
{
    m_font = font;
    for (const auto& label : m_labels)
        label->setFont(font);
}

void SegmentedControl::rebuild()
{
    for (const auto& label : m_labels)
        label->removeFromSuperview();
    for (const auto& divider : m_dividers)
        divider->removeFromSuperview();
    m_labels.clear();
    m_dividers.clear();
    for (std::size_t i = 0; i < m_titles.size(); ++i) {
        auto label = std::make_shared<Label>();
        label->setText(m_titles[i]);
        label->setFont(m_font);
        label->setTextAlignment(TextAlignment::Center);
        addSubview(label);
        m_labels.push_back(label);
        // Each segment but the first has a divider at its left edge, so the divider of segment i
        // is m_dividers[i - 1].
        if (i > 0) {
            auto divider = std::make_shared<View>();
            divider->setUserInteractionEnabled(false);
            addSubview(divider);
            m_dividers.push_back(divider);
        }
    }
    restyle();
    setNeedsLayout();
}

void SegmentedControl::restyle()
{
    layer().setBorderColor(m_tint);
    // The selected title stands on the tint: white on a dark tint, dark on a light one.
    const double luminance = 0.2126 * m_tint.red + 0.7152 * m_tint.green + 0.0722 * m_tint.blue;
    // The default tint gives 0.7152 * 0.478 + 0.0722 = 0.41, below 0.6, so its selected title is
    // white.
    const ZEQColor selectedTextColor = luminance > 0.6 ? ZEQColor::fromWhite(0.15) : ZEQColor::white();
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        const bool selected = static_cast<long>(i) == m_selected;
        m_labels[i]->setBackgroundColor(selected ? std::optional<ZEQColor>(m_tint) : std::nullopt);
        m_labels[i]->setTextColor(selected ? selectedTextColor : m_tint);
    }
    for (const auto& divider : m_dividers)
        divider->setBackgroundColor(m_tint);
}

void SegmentedControl::layoutSubviews()
{
    if (m_labels.empty())
        return;
    const Rect b = bounds();
    const double width = b.width() / static_cast<double>(m_labels.size());
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        m_labels[i]->setFrame({width * static_cast<double>(i), 0, width, b.height()});
        // Centred on the boundary: three segments across 300 put the first divider from 99.5 to
        // 100.5.
        if (i > 0)
            m_dividers[i - 1]->setFrame({width * static_cast<double>(i) - kBorderWidth / 2, 0, kBorderWidth, b.height()});
    }
}

void SegmentedControl::touchesEnded(const std::vector<Touch>& touches)
{
    // Read before the base class handles the release, since that may end the tracking.
    const bool wasTracking = isTracking();
    Control::touchesEnded(touches);
    if (!wasTracking || !isEnabled() || touches.empty() || m_labels.empty())
        return;
    const Point p = touches.front().locationInView(this);
    if (!bounds().contains(p))
        return;
    // With three segments across 300, x = 250 gives 2.5 and so segment 2. The clamp keeps a point
    // on the right edge in the last segment.
    const long index = std::clamp(static_cast<long>(std::floor(p.x / (bounds().width() / static_cast<double>(m_labels.size())))), 0L,
                                  numberOfSegments() - 1);
    if (index == m_selected)
        return;
    // The selection changes before the event goes out, so that listeners read the new index.
    setSelectedSegmentIndex(index);
    sendActionsForControlEvents(ControlEventValueChanged);
}

} // namespace ui
