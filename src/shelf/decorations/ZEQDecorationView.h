#pragma once

#include "UICollectionViewCell.h"
#include "UICollectionViewLayout.h"
#include "UIControl.h"
#include "UIImageView.h"
#include "UIWeakCall.h"

#include <memory>
#include <string>

// A decoration of the deck shelf: an image of the application's resources over the whole view,
// and, for some kinds, a view of their own above it. Subclasses name the image and make the
// additional view; `make` builds a view of a class the way the shelf's storyboard does (the
// image first, then the additional view).
class ZEQDecorationView : public ui::CollectionReusableView {
protected:
    // Only `make` builds a decoration: its views come after the construction.
    struct MakeKey {
        explicit MakeKey() = default;
    };

public:
    template <typename Decoration>
    static std::shared_ptr<Decoration> make(const ui::Rect& frame)
    {
        auto view = std::make_shared<Decoration>(MakeKey{}, frame);
        view->initWithFrame();
        return view;
    }
    // The maker of the view class registered for a decoration kind of the shelf layout; an empty
    // function for an unknown kind. Each view starts with the size the layout gives its kind.
    static ui::CollectionViewLayout::DecorationViewMaker makerForKind(const std::string& kind);

    ZEQDecorationView(MakeKey, const ui::Rect& frame)
        : ui::CollectionReusableView(frame)
    {
    }
    virtual std::string imageNameForDecoration() const { return "DeckBackgroundOwnedLeft"; }
    virtual std::shared_ptr<ui::View> additionalView() { return nullptr; }

    ui::ImageView& backgroundImageView() const { return *m_backgroundImageView; }

protected:
    // A control action that calls a method of this view, which it holds weakly.
    template <typename Decoration>
    ui::Control::Action actionCalling(void (Decoration::*method)())
    {
        return ui::weakCall(ui::weakFrom(static_cast<Decoration*>(this)), [method](Decoration& self, ui::Control&) { (self.*method)(); });
    }

private:
    void initWithFrame();

    std::shared_ptr<ui::ImageView> m_backgroundImageView;
};

// The plain backgrounds: each only names its image.
#define ZEQ_DECORATION_BACKGROUND(ClassName, imageName)                           \
    class ClassName : public ZEQDecorationView {                                  \
    public:                                                                       \
        using ZEQDecorationView::ZEQDecorationView;                               \
        std::string imageNameForDecoration() const override { return imageName; } \
    };

ZEQ_DECORATION_BACKGROUND(ZEQDecorationTopHeaderBackgroundView, "DeckBackgroundOwnedTop")
ZEQ_DECORATION_BACKGROUND(ZEQDecorationTopMainBackgroundView, "DeckBackgroundTopMain")
ZEQ_DECORATION_BACKGROUND(ZEQDecorationOwnedMainBackgroundView, "DeckBackgroundOwnedTop")
ZEQ_DECORATION_BACKGROUND(ZEQDecorationOwnedFooterView, "DeckBackgroundOwnedBottom")
ZEQ_DECORATION_BACKGROUND(ZEQDecorationStatusMainBackgroundView, "DeckBackgroundObtainableSmall")
ZEQ_DECORATION_BACKGROUND(ZEQDecorationObtainableMainBackgroundView, "ObtainableBackground")
ZEQ_DECORATION_BACKGROUND(ZEQDecorationObtainableFooterBackgroundView, "ObtainableBackground")

#undef ZEQ_DECORATION_BACKGROUND

// The header above the obtainable decks, with the words "More Decks".
class ZEQDecorationStatusHeaderBackgroundView : public ZEQDecorationView {
public:
    using ZEQDecorationView::ZEQDecorationView;
    std::string imageNameForDecoration() const override { return "DeckBackgroundObtainableSmall"; }
    std::shared_ptr<ui::View> additionalView() override;
};

// The copyright line at the foot of the shelf.
class ZEQDecorationInfoCopyrightView : public ZEQDecorationView {
public:
    using ZEQDecorationView::ZEQDecorationView;
    std::string imageNameForDecoration() const override { return "DeckBackgroundObtainableSmall"; }
    std::shared_ptr<ui::View> additionalView() override;
};
