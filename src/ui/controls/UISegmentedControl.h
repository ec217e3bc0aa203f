#pragma once

#include "UIControl.h"
#include "UIFont.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class Label;

// A row of segments with titles, one of them selected. A click on another segment selects it and
// sends "value changed"; setting the selection by code sends nothing. The tint colour draws the
// border, the selected segment's ground and the other segments' titles.
class SegmentedControl : public Control {
public:
    static constexpr long kNoSegment = -1;

    explicit SegmentedControl(const Rect& frame = {}, const std::vector<std::string>& titles = {});

    long numberOfSegments() const { return static_cast<long>(m_titles.size()); }
    void insertSegmentWithTitle(const std::string& title, long index);
    void removeAllSegments();
    std::string titleForSegmentAtIndex(long index) const;
    void setTitle(const std::string& title, long index);
    long selectedSegmentIndex() const { return m_selected; }
    void setSelectedSegmentIndex(long index);
    ZEQColor tintColor() const { return m_tint; }
    void setTintColor(ZEQColor color);
    void setFont(const Font& font);

    void touchesEnded(const std::vector<Touch>& touches) override;
    void layoutSubviews() override;

private:
    void rebuild();
    void restyle();

    std::vector<std::string> m_titles;
    std::vector<std::shared_ptr<Label>> m_labels;
    std::vector<std::shared_ptr<View>> m_dividers;
    long m_selected = kNoSegment;
    ZEQColor m_tint{0, 0.478, 1, 1};
    Font m_font = Font::systemFont(13);
};

} // namespace ui
