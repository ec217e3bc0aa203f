#pragma once

#include "UIFont.h"
#include "UIView.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual long numberOfComponentsInPickerView(PickerView& pickerView) = 0;
    virtual long pickerViewNumberOfRowsInComponent(PickerView& pickerView, long component) = 0;
};

// Every operation is optional.
class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::string pickerViewTitleForRow(PickerView& pickerView, long row, long component) { return {}; }
    // The user brought another row to the middle (not called for `selectRow`).
    virtual void pickerViewDidSelectRow(PickerView& pickerView, long row, long component) {}
};

// Wheels of rows side by side, one per component; the row in the middle band is the selected
// one. A wheel turns by a drag (gliding on and settling on a row), by the mouse wheel, or by a
// click on a row, which brings that row to the middle.
class PickerView : public View {
public:
    static constexpr double kRowHeight = 32;

    explicit PickerView(const Rect& frame = {});
    ~PickerView() override;

    std::shared_ptr<PickerViewDataSource> dataSource() const { return m_dataSource.lock(); }
    // Both are held weakly.
    void setDataSource(std::weak_ptr<PickerViewDataSource> dataSource);
    std::shared_ptr<PickerViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PickerViewDelegate> delegate);

    void reloadAllComponents();
    void reloadComponent(long component);
    long numberOfComponents() const { return static_cast<long>(m_columns.size()); }
    long numberOfRowsInComponent(long component) const;
    // The selected row, or -1 for a component without rows.
    long selectedRowInComponent(long component) const;
    void selectRow(long row, long component, bool animated);
    void setFont(const Font& font);

    void layoutSubviews() override;

private:
    class Column;
    friend class Column;
    void columnSettled(Column& column, long row);

    std::weak_ptr<PickerViewDataSource> m_dataSource;
    std::weak_ptr<PickerViewDelegate> m_delegate;
    std::vector<std::shared_ptr<Column>> m_columns;
    std::shared_ptr<View> m_bandTop;
    std::shared_ptr<View> m_bandBottom;
    Font m_font = Font::systemFont(21);
};

} // namespace ui
