#include "UIPickerView.h"
#include "UITesting.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "UITestStage.h"
#include "ZEQClock.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

class Titles : public PickerViewDataSource, public PickerViewDelegate {
public:
    std::vector<std::string> titles;
    std::vector<long> selections;
    long numberOfComponentsInPickerView(PickerView&) override { return 1; }
    long pickerViewNumberOfRowsInComponent(PickerView&, long) override { return static_cast<long>(titles.size()); }
    std::string pickerViewTitleForRow(PickerView&, long row, long) override { return titles[static_cast<std::size_t>(row)]; }
    void pickerViewDidSelectRow(PickerView&, long row, long) override { selections.push_back(row); }
};

} // namespace

TEST(UIPickerView, RowsComeToTheMiddleByClickDragAndWheel)
{
    ZEQScopedVirtualClock clock;
    UITestStage stage;
    // Five rows fit: the middle one is at 64...96.
    auto picker = std::make_shared<PickerView>(Rect{0, 100, 320, 160});
    stage.screen().addSubview(picker);
    auto titles = std::make_shared<Titles>();
    for (int i = 0; i < 20; ++i)
        titles->titles.push_back("Deck " + std::to_string(i));
    picker->setDataSource(titles);
    picker->setDelegate(titles);
    EXPECT_EQ(picker->numberOfComponents(), 1);
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 20);
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);

    // A click on the row two below the middle.
    Testing::tap(*picker, {160, 80 + 2 * PickerView::kRowHeight});
    Testing::advance(0.5);
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    EXPECT_EQ(titles->selections, (std::vector<long>{2}));

    // A slow drag up by three rows and a bit settles on row 5.
    Testing::press(stage.screen(), {160, 240});
    for (int i = 1; i <= 10; ++i) {
        Testing::advance(0.05);
        Testing::moveTo(stage.screen(), {160, 240 - 10.0 * i});
    }
    Testing::advance(0.3);
    Testing::release(stage.screen(), {160, 140});
    Testing::advance(1);
    EXPECT_EQ(picker->selectedRowInComponent(0), 5);
    EXPECT_EQ(titles->selections.back(), 5);

    // Two turns of the wheel towards the user move on by 80 points: between rows 7 and 8.
    Testing::scrollWheel(*picker, {160, 80}, 0, -2);
    Testing::advance(0.5);
    EXPECT_EQ(picker->selectedRowInComponent(0), 8);

    // Selection by code is not reported, and stays within the rows.
    const std::size_t reported = titles->selections.size();
    picker->selectRow(40, 0, false);
    EXPECT_EQ(picker->selectedRowInComponent(0), 19);
    EXPECT_EQ(titles->selections.size(), reported);
    titles->titles.resize(3);
    picker->reloadAllComponents();
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    titles->titles.clear();
    picker->reloadAllComponents();
    EXPECT_EQ(picker->selectedRowInComponent(0), -1);
}
