/*
 * Assembles a shelf decoration from a stretched background image and an optional extra view, and
 * maps the kind names of the shelf layout to functions that build the matching class. A maker
 * calls make, which constructs the object and then runs initWithFrame, where the subclass's
 * overrides supply the image name and the extra view.
 */
#include "ZEQDecorationView.h"

#include "ZEQDecorationInfoCreditsLegalView.h"
#include "ZEQDecorationOwendGameOptionsView.h"
#include "ZEQDeckCollectionViewLayout.h"
#include "ZEQImageNamed.h"

#include <map>

// This cannot move into the constructor: virtual calls there would reach the base class's
// versions, and the weak references that actionCalling takes need the shared pointer that make has
// created by now.
void ZEQDecorationView::initWithFrame()
{
    const auto size = bounds().size;
    m_backgroundImageView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, size.width, size.height});
    m_backgroundImageView->setImage(ZEQImageNamed(imageNameForDecoration()));
    m_backgroundImageView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    addSubview(m_backgroundImageView);
    // Added second, so it lies over the background; null, the base class's answer, leaves the
    // image alone.
    if (auto extra = additionalView())
        addSubview(std::move(extra));
}

ui::CollectionViewLayout::DecorationViewMaker ZEQDecorationView::makerForKind(const std::string& kind)
{
    using Maker = ui::CollectionViewLayout::DecorationViewMaker;
    constexpr double width = ZEQDeckCollectionViewLayout::kCanvasWidth;
    constexpr double band = ZEQDeckCollectionViewLayout::kDeckRowHeight;
    // Built on the first call and kept; the lambdas need no captures because width and band are
    // compile-time constants.
    static const std::map<std::string, Maker> makers{
        {ZEQDecorationTopHeader,
         [] {
             return make<ZEQDecorationTopHeaderBackgroundView>({0, 0, width, band});
         }},
        {ZEQDecorationTopMain,
         [] {
             return make<ZEQDecorationTopMainBackgroundView>({0, 0, width, 51});
         }},
        {ZEQDecorationOwnedMain,
         [] {
             return make<ZEQDecorationOwnedMainBackgroundView>({0, 0, width, band});
         }},
        {ZEQDecorationOwnedFooter,
         [] {
             return make<ZEQDecorationOwnedFooterView>({0, 0, width, 27});
         }},
        {ZEQDecorationOwendGameOptions,
         [] {
             return make<ZEQDecorationOwendGameOptionsView>({0, 0, width, 51});
         }},
        {ZEQDecorationStatusHeader,
         [] {
             return make<ZEQDecorationStatusHeaderBackgroundView>({0, 0, width, 65});
         }},
        {ZEQDecorationStatusMain,
         [] {
             return make<ZEQDecorationStatusMainBackgroundView>({0, 0, width, 51});
         }},
        {ZEQDecorationObtainableMain,
         [] {
             return make<ZEQDecorationObtainableMainBackgroundView>({0, 0, width, band});
         }},
        {ZEQDecorationObtainableFooter,
         [] {
             return make<ZEQDecorationObtainableFooterBackgroundView>({0, 0, width, band});
         }},
        {ZEQDecorationInfoCreditsLegal,
         [] {
             return make<ZEQDecorationInfoCreditsLegalView>({0, 0, width, band});
         }},
        {ZEQDecorationInfoCopyright,
         [] {
             return make<ZEQDecorationInfoCopyrightView>({0, 0, width, 51});
         }},
    };
    auto found = makers.find(kind);
    return found == makers.end() ? Maker() : found->second;
}

std::shared_ptr<ui::View> ZEQDecorationStatusHeaderBackgroundView::additionalView()
{
    auto text = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 320, 44});
    text->setImage(ZEQImageNamed("MoreDecksText"));
    // Keeps x and moves only y: 44 points high and centred at 34, the text spans 12 to 56 of the
    // 65-point header.
    text->setCenter({text->center().x, 34});
    return text;
}

std::shared_ptr<ui::View> ZEQDecorationInfoCopyrightView::additionalView()
{
    auto text = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 214, 26});
    text->setImage(ZEQImageNamed("CopyrightText"));
    // 25.5 is the middle of the strip's 51 points.
    text->setCenter({160, 25.5});
    return text;
}
