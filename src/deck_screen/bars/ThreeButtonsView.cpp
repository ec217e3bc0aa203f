/*
 * Lays the bar out in code: side buttons of fixed width, a middle button that takes the rest, and
 * one container that resizes with the owner. The container holds the views, the owner receives its
 * outlets, and the press handlers go on last. Those handlers reach the owner through a weak
 * reference, so the buttons do not keep the bar alive.
 */
#include "ThreeButtonsView.h"

#include "ZEQImageNamed.h"
#include "UIWeakCall.h"
#include "ZEQThreeButtons.h"

namespace {

constexpr double kSideButtonWidth = 64;
constexpr double kDividerWidth = 1;

} // namespace

std::vector<std::shared_ptr<ui::View>> ThreeButtonsView(ZEQThreeButtons& owner)
{
    const ui::Size size = owner.bounds().size;
    auto container = std::make_shared<ui::View>(ui::Rect{0, 0, size.width, size.height});
    container->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);

    auto left = std::make_shared<ui::Button>(ui::Rect{0, 0, kSideButtonWidth, size.height});
    left->setAutoresizingMask(ui::FlexibleHeight | ui::FlexibleRightMargin);
    left->setImage(ZEQImageNamed("ThreeButtonsBackArrow"));
    left->setAdjustsImageWhenHighlighted(false);

    // In a bar 320 wide this gives 320 - 128 - 1 = 191: the middle button covers 64 to 255, the
    // divider 255 to 256 and the right button 256 to 320.
    const double middleWidth = size.width - 2 * kSideButtonWidth - kDividerWidth;
    auto middle = std::make_shared<ui::Button>(ui::Rect{kSideButtonWidth, 0, middleWidth, size.height});
    middle->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    middle->titleLabel().setFont(ZEQThreeButtonsMiddleTitleFont());
    middle->titleLabel().setAdjustsFontSizeToFitWidth(true);
    // Together with the line above, a long title may shrink to half its font size, from 23 to
    // 11.5, before it no longer fits.
    middle->titleLabel().setMinimumScaleFactor(0.5);
    middle->setTitleColor(ZEQColor::white());
    middle->setContentEdgeInsets({0, 8, 0, 8});
    middle->setAdjustsImageWhenHighlighted(false);

    auto divider = std::make_shared<ui::ImageView>(ui::Rect{size.width - kSideButtonWidth - kDividerWidth, 0, kDividerWidth, size.height});
    divider->setAutoresizingMask(ui::FlexibleHeight | ui::FlexibleLeftMargin);
    divider->setImage(ZEQImageNamed("ThreeButtonsDivider"));

    auto right = std::make_shared<ui::Button>(ui::Rect{size.width - kSideButtonWidth, 0, kSideButtonWidth, size.height});
    right->setAutoresizingMask(ui::FlexibleHeight | ui::FlexibleLeftMargin);
    right->setAdjustsImageWhenHighlighted(false);
    right->imageView().setContentMode(ui::ContentMode::ScaleAspectFill);
    right->imageView().setClipsToBounds(true);

    // The container must own the views before this function returns, because the owner's outlets
    // are weak.
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{left, middle, divider, right})
        container->addSubview(view);
    owner.setOutlets(left, middle, right, divider);

    // The press handlers: a press (or a pointer coming back onto the button) and any release.
    std::weak_ptr<ZEQThreeButtons> weakOwner = ui::weakFrom(&owner);
    for (const auto& button : {left, middle, right}) {
        // The cast holds because both handlers are added to buttons only.
        auto press = [](ZEQThreeButtons& bar, ui::Control& sender) { bar.touchInside(static_cast<ui::Button&>(sender)); };
        auto release = [](ZEQThreeButtons& bar, ui::Control& sender) { bar.touchUp(static_cast<ui::Button&>(sender)); };
        button->addTarget(ui::weakCall(weakOwner, press), ui::ControlEventTouchDown | ui::ControlEventTouchDragInside);
        button->addTarget(ui::weakCall(weakOwner, release),
                          ui::ControlEventTouchUpInside | ui::ControlEventTouchUpOutside | ui::ControlEventTouchCancel);
    }
    return {container};
}
