/*
 * Lays out an image label and a two-state button, and keeps the button's images in step with a
 * stored user default. A tap flips the default, saves it and then redraws from the stored value,
 * so the view holds no copy of the state that could drift.
 */
#include "ZEQDecorationOwendGameOptionsView.h"

#include "ZEQImageNamed.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQUserDefaults.h"

std::shared_ptr<ui::View> ZEQDecorationOwendGameOptionsView::additionalView()
{
    auto container = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 51});
    auto label = std::make_shared<ui::ImageView>(ZEQImageNamed("GameOptionsShowWordClues"));
    m_showTermsOptionButton = std::make_shared<ui::Button>(ui::Rect{0, 0, 63, 28});
    m_showTermsOptionButton->setAdjustsImageWhenHighlighted(false);

    // The text and the button are centred as one group, with 10 points between them.
    const double labelWidth = label->bounds().width();
    const double buttonWidth = m_showTermsOptionButton->bounds().width();
    // With a label 150 points wide, half is (150 + 10 + 63) / 2 = 111.5: the label spans 48.5 to
    // 198.5 and the button 208.5 to 271.5, a group centred on 160.
    const double half = (labelWidth + 10 + buttonWidth) / 2;
    label->setCenter({160 - half + labelWidth / 2, 30});
    m_showTermsOptionButton->setCenter({160 + half - buttonWidth / 2, 30});
    container->addSubview(label);
    container->addSubview(m_showTermsOptionButton);

    m_showTermsOptionButton->addTarget(actionCalling(&ZEQDecorationOwendGameOptionsView::showTermsOptionButtonPressed),
                                       ui::ControlEventTouchUpInside);
    updateVisibleContent();
    return container;
}

void ZEQDecorationOwendGameOptionsView::showTermsOptionButtonPressed()
{
    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    const bool wasOn = defaults.boolForKey(kShouldDisplayTermsInGamePlayKey);
    defaults.setBool(!wasOn, kShouldDisplayTermsInGamePlayKey);
    defaults.synchronize();
    ZEQInterfaceSounds::playSoundForKey(wasOn ? "ButtonDown" : "ButtonUp");
    updateVisibleContent();
}

void ZEQDecorationOwendGameOptionsView::updateVisibleContent()
{
    const bool on = ZEQUserDefaults::standardUserDefaults().boolForKey(kShouldDisplayTermsInGamePlayKey);
    m_showTermsOptionButton->setImage(ZEQImageNamed(on ? "GameOptionOn" : "GameOptionOff"), ui::ControlStateNormal);
    // While held down, the button shows the opposite state, a preview of what releasing it will
    // set.
    m_showTermsOptionButton->setImage(ZEQImageNamed(on ? "GameOptionOff" : "GameOptionOn"), ui::ControlStateHighlighted);
}
