/*
 * Builds the two card buttons at the foot of the shelf and turns a tap on one into a notification
 * whose object is that button. The container's subview list keeps the buttons alive; this view
 * stores only weak references to them, taken once both are wired up.
 */
#include "ZEQDecorationInfoCreditsLegalView.h"

#include "ZEQImageNamed.h"
#include "ZEQNotificationCenter.h"

namespace {

std::shared_ptr<ui::Button> makeCard(const char* imageName, ui::Point centre, double radians)
{
    auto card = std::make_shared<ui::Button>(ui::Rect{0, 0, 219, 134});
    card->setImage(ZEQImageNamed(imageName), ui::ControlStateNormal);
    card->setCenter(centre);
    card->setTransform(ui::AffineTransform::makeRotation(radians));
    return card;
}

} // namespace

std::shared_ptr<ui::View> ZEQDecorationInfoCreditsLegalView::additionalView()
{
    auto container = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 203});
    // Both cards overhang the 320-point container: a 219-point card centred at x 50 reaches,
    // before tilting, from -59.5 to 159.5, and its twin at 270 from 160.5 to 379.5.
    auto credits = makeCard("CreditsCard", {50, 90}, -kCardTiltRadians);
    auto legal = makeCard("LegalsCard", {270, 90}, kCardTiltRadians);
    credits->addTarget(actionCalling(&ZEQDecorationInfoCreditsLegalView::creditsButtonPressed), ui::ControlEventTouchUpInside);
    legal->addTarget(actionCalling(&ZEQDecorationInfoCreditsLegalView::legalButtonPressed), ui::ControlEventTouchUpInside);
    container->addSubview(credits);
    container->addSubview(legal);
    m_creditsButton = credits;
    m_legalButton = legal;
    return container;
}

void ZEQDecorationInfoCreditsLegalView::creditsButtonPressed()
{
    ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQDeckShouldShowCreditsNotification, creditsButton());
}

void ZEQDecorationInfoCreditsLegalView::legalButtonPressed()
{
    ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQDeckShouldShowLegalsNotification, legalButton());
}
