/*
 * Builds a picker out of scroll views, one per component, that come to rest on whole rows. A
 * reload asks the data source for counts and the delegate for titles, and sizes the wheels before
 * filling them, because a wheel's resting offsets depend on its height. A drag, a glide, a turn of
 * the mouse wheel and a click each end in settle, which stores the row, animates to it and, if it
 * changed, tells the picker, which passes it to the delegate. Wheels point back to the picker with
 * a raw pointer that detach clears.
 */
#include "UIPickerView.h"

#include "UILabel.h"
#include "UIScrollView.h"
#include "UIWeakCall.h"
#include "ZEQQueue.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// After the mouse wheel stops turning a wheel for this long, it settles on the nearest row.
constexpr double kWheelSettleSeconds = 0.15;
constexpr ZEQColor kBandColor{0.75, 0.75, 0.78, 1};

} // namespace

// One wheel: a scroll view whose content is the column of rows, with insets that let the first
// and the last row reach the middle.
class PickerView::Column final : public ScrollView, public ScrollViewDelegate {
public:
    Column(PickerView& picker, long component)
        : m_picker(&picker)
        , m_component(component)
    {
        setAlwaysBounceVertical(true);
        setDecelerationRate(kDecelerationRateFast);
    }

    long component() const { return m_component; }
    long rowCount() const { return static_cast<long>(m_rows.size()); }
    // m_selected stays 0 in a wheel without rows, so emptiness has to be checked here to answer
    // -1.
    long selectedRow() const { return m_rows.empty() ? -1 : m_selected; }

    // Columns are shared objects and may outlive the picker, so the picker cuts the back pointer
    // when it drops a wheel or is destroyed; settle checks it before reporting.
    void detach() { m_picker = nullptr; }

    void reload(const std::vector<std::string>& titles, const Font& font)
    {
        for (const auto& row : m_rows)
            row->removeFromSuperview();
        m_rows.clear();
        for (const auto& title : titles) {
            auto label = std::make_shared<Label>();
            label->setText(title);
            label->setFont(font);
            label->setTextAlignment(TextAlignment::Center);
            addSubview(label);
            m_rows.push_back(label);
        }
        // Keeps the selection where the new rows allow it: row 7 becomes 4 after a reload with
        // five rows, and 0 when there are none.
        m_selected = std::clamp(m_selected, 0L, std::max(0L, rowCount() - 1));
        setNeedsLayout();
        // The layout has to run before the offset is set, since offsetForRow reads the inset that
        // layoutSubviews computes.
        layoutIfNeeded();
        setContentOffset(offsetForRow(m_selected));
    }

    void setFont(const Font& font)
    {
        for (const auto& row : m_rows)
            row->setFont(font);
    }

    // In a wheel 160 high the top inset is 64, so row 0 rests at offset -64 and row 3 at 96 - 64 =
    // 32.
    Point offsetForRow(long row) const { return {0, static_cast<double>(row) * kRowHeight - contentInset().top}; }

    long rowNearest(double offsetY) const
    {
        if (m_rows.empty())
            return 0;
        // Inverse of offsetForRow, rounded: with an inset of 64, offset 50 gives 114 / 32 = 3.56,
        // so row 4. The clamp covers offsets beyond either end while the wheel bounces.
        long row = std::lround((offsetY + contentInset().top) / kRowHeight);
        return std::clamp(row, 0L, rowCount() - 1);
    }

    void select(long row, bool animated)
    {
        if (m_rows.empty())
            return;
        // A row out of range is clamped, not refused: row 99 of five selects row 4.
        m_selected = std::clamp(row, 0L, rowCount() - 1);
        setContentOffset(offsetForRow(m_selected), animated);
    }

    void layoutSubviews() override
    {
        ScrollView::layoutSubviews();
        const double width = bounds().width();
        // Half the height left over around one row; a wheel lower than a row gets 0 instead of a
        // negative inset.
        const double inset = std::max(0.0, (bounds().height() - kRowHeight) / 2);
        setContentInset({inset, 0, inset, 0});
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            m_rows[i]->setFrame({0, static_cast<double>(i) * kRowHeight, width, kRowHeight});
        setContentSize({width, static_cast<double>(m_rows.size()) * kRowHeight});
    }

    // A click on a row brings it to the middle.
    void touchesBegan(const std::vector<Touch>&) override {}
    void touchesEnded(const std::vector<Touch>& touches) override
    {
        if (touches.empty() || m_rows.empty())
            return;
        const double y = touches.front().locationInView(this).y;
        // Rows are framed in content coordinates, so y needs no offset added. The floor matters
        // above the first row: y = -5 gives -1 and is refused, where a plain cast would give row
        // 0.
        const long row = static_cast<long>(std::floor(y / kRowHeight));
        if (row < 0 || row >= rowCount())
            return;
        settle(row);
    }

    void scrollViewDidScroll(ScrollView&) override
    {
        // Turns of the mouse wheel arrive without a drag: settle once they stop.
        if (isTracking() || isDragging() || isDecelerating() || m_settling)
            return;
        // Each further scroll step restarts the wait, so the wheel settles once after the last
        // step and not in between.
        if (m_wheelSettle)
            m_wheelSettle->cancel();
        // The column may be gone before the delay ends, hence the weak call.
        m_wheelSettle = ZEQQueue::main().after(kWheelSettleSeconds, weakCall(weak_from_this(), [](View& view) {
                                                   auto& self = static_cast<Column&>(view);
                                                   self.settle(self.rowNearest(self.contentOffset().y));
                                               }));
    }
    void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) override
    {
        // If the wheel glides on, scrollViewDidEndDecelerating settles it later; settling here as
        // well would cut the glide short.
        if (!willDecelerate)
            settle(rowNearest(contentOffset().y));
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { settle(rowNearest(contentOffset().y)); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { m_settling = false; }

private:
    void settle(long row)
    {
        // A pending wheel timer would otherwise settle the column a second time.
        if (m_wheelSettle)
            m_wheelSettle->cancel();
        const bool changed = row != m_selected;
        m_selected = row;
        if (contentOffset() != offsetForRow(row)) {
            // Raised before the move, because the scrolling it causes comes back through
            // scrollViewDidScroll, which must not arm the timer for it. It is raised just when
            // there is a distance to animate, as the end of that animation clears it.
            m_settling = true;
            setContentOffset(offsetForRow(row), true);
        }
        // Reported when the move starts, not when it ends; m_selected is already updated, so a
        // listener that asks for the selected row gets the new one.
        if (changed && m_picker)
            m_picker->columnSettled(*this, row);
    }

    PickerView* m_picker;
    long m_component;
    long m_selected = 0;
    bool m_settling = false;
    ZEQCancelToken m_wheelSettle;
    std::vector<std::shared_ptr<Label>> m_rows;
};

PickerView::PickerView(const Rect& frame)
    : View(frame)
    , m_bandTop(std::make_shared<View>())
    , m_bandBottom(std::make_shared<View>())
{
    for (const auto& line : {m_bandTop, m_bandBottom}) {
        line->setBackgroundColor(kBandColor);
        // Lets clicks on the band lines reach the row beneath.
        line->setUserInteractionEnabled(false);
        addSubview(line);
    }
}

PickerView::~PickerView()
{
    for (const auto& column : m_columns)
        column->detach();
}

void PickerView::setDataSource(std::weak_ptr<PickerViewDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    reloadAllComponents();
}

void PickerView::setDelegate(std::weak_ptr<PickerViewDelegate> delegate)
{
    m_delegate = std::move(delegate);
    // Titles come from the delegate, so a new one means new labels.
    reloadAllComponents();
}

void PickerView::setFont(const Font& font)
{
    m_font = font;
    for (const auto& column : m_columns)
        column->setFont(font);
}

void PickerView::reloadAllComponents()
{
    auto source = dataSource();
    const long count = source ? std::max(0L, source->numberOfComponentsInPickerView(*this)) : 0;
    // Wheels that remain are reused, which preserves their selected rows through the reload.
    while (numberOfComponents() > count) {
        m_columns.back()->detach();
        m_columns.back()->removeFromSuperview();
        m_columns.pop_back();
    }
    while (numberOfComponents() < count) {
        auto column = std::make_shared<Column>(*this, numberOfComponents());
        // The column is its own scroll delegate. This can't be done in its constructor, because
        // the weak pointer needs the shared pointer to exist first.
        column->setDelegate(std::weak_ptr<ScrollViewDelegate>(std::shared_ptr<ScrollViewDelegate>(column)));
        // The index keeps the wheels below the two band lines: with two wheels the order is wheel,
        // wheel, line, line, and a third goes in at index 2.
        insertSubview(column, static_cast<std::size_t>(numberOfComponents()));
        m_columns.push_back(column);
    }
    // Called directly instead of being left for later: the columns need their frames before
    // reloadComponent positions them.
    layoutSubviews();
    for (long component = 0; component < count; ++component)
        reloadComponent(component);
}

void PickerView::reloadComponent(long component)
{
    if (component < 0 || component >= numberOfComponents())
        return;
    auto source = dataSource();
    auto titles = delegate();
    std::vector<std::string> rows;
    const long count = source ? std::max(0L, source->pickerViewNumberOfRowsInComponent(*this, component)) : 0;
    // Without a delegate the rows still exist, with empty titles.
    for (long row = 0; row < count; ++row)
        rows.push_back(titles ? titles->pickerViewTitleForRow(*this, row, component) : std::string());
    m_columns[static_cast<std::size_t>(component)]->reload(rows, m_font);
}

long PickerView::numberOfRowsInComponent(long component) const
{
    if (component < 0 || component >= numberOfComponents())
        return 0;
    return m_columns[static_cast<std::size_t>(component)]->rowCount();
}

long PickerView::selectedRowInComponent(long component) const
{
    if (component < 0 || component >= numberOfComponents())
        return -1;
    return m_columns[static_cast<std::size_t>(component)]->selectedRow();
}

void PickerView::selectRow(long row, long component, bool animated)
{
    if (component < 0 || component >= numberOfComponents())
        return;
    m_columns[static_cast<std::size_t>(component)]->select(row, animated);
}

void PickerView::layoutSubviews()
{
    const Rect b = bounds();
    const double width = m_columns.empty() ? b.width() : b.width() / static_cast<double>(m_columns.size());
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        m_columns[i]->setFrame({width * static_cast<double>(i), 0, width, b.height()});
    // Matches the inset of the columns: at height 160 the band runs from 64 to 96, with the lower
    // line starting at 95.5.
    const double top = (b.height() - kRowHeight) / 2;
    m_bandTop->setFrame({0, top, b.width(), 0.5});
    m_bandBottom->setFrame({0, top + kRowHeight - 0.5, b.width(), 0.5});
}

void PickerView::columnSettled(Column& column, long row)
{
    if (auto listener = delegate())
        listener->pickerViewDidSelectRow(*this, row, column.component());
}

} // namespace ui
