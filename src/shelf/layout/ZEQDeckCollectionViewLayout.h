#pragma once

#include "UICollectionViewFlowLayout.h"
#include "ZEQDeckCollectionSection.h"

#include <functional>
#include <string>
#include <vector>

// The decoration kinds of the shelf: each names the view class registered for it.
inline constexpr const char* ZEQDecorationTopHeader = "ZEQDecorationTopHeader";
inline constexpr const char* ZEQDecorationTopMain = "ZEQDecorationTopMain";
inline constexpr const char* ZEQDecorationOwnedMain = "ZEQDecorationOwnedMain";
inline constexpr const char* ZEQDecorationOwnedFooter = "ZEQDecorationOwnedFooter";
inline constexpr const char* ZEQDecorationOwendGameOptions = "ZEQDecorationOwendGameOptions";
inline constexpr const char* ZEQDecorationStatusHeader = "ZEQDecorationStatusHeader";
inline constexpr const char* ZEQDecorationStatusMain = "ZEQDecorationStatusMain";
inline constexpr const char* ZEQDecorationObtainableMain = "ZEQDecorationObtainableMain";
inline constexpr const char* ZEQDecorationObtainableFooter = "ZEQDecorationObtainableFooter";
inline constexpr const char* ZEQDecorationInfoCreditsLegal = "ZEQDecorationInfoCreditsLegal";
inline constexpr const char* ZEQDecorationInfoCopyright = "ZEQDecorationInfoCopyright";

// What the shelf layout asks of its collection view's data source (the shelf), besides the item
// counts of the owned and obtainable sections.
class ZEQDeckCollectionViewLayoutDataSource {
public:
    virtual ~ZEQDeckCollectionViewLayoutDataSource() = default;
    // Section Top holds its one item (the new-decks button strip) exactly while this is YES.
    virtual bool isShowingNewDecksButton() const = 0;
    // Section Status holds its one item (the status line) exactly while this is YES.
    virtual bool isShowingStatus() const = 0;
};

// Places every cell and decoration of the deck shelf on a fixed canvas 320 points wide,
// whatever the screen: the new-decks strip, the owned decks in rows of two, the status line, the
// obtainable decks in rows of two, and the bands, headers, footers and cards between them. Cells
// lie above the bands (z index 1 against 0). Scrolling never reruns the layout pass.
class ZEQDeckCollectionViewLayout : public ui::CollectionViewFlowLayout {
public:
    static constexpr double kCanvasWidth = 320;
    static constexpr double kDeckCellWidth = 147;
    static constexpr double kDeckRowHeight = 203;

    // The eleven decoration kinds in the order the storyboard creation registers them.
    static const std::vector<std::string>& decorationKinds();
    // The view class (a maker) of a decoration kind, as the shelf's storyboard knows them.
    using DecorationViewClassLookup = std::function<DecorationViewMaker(const std::string& kind)>;

    ZEQDeckCollectionViewLayout() = default;
    // Creation from the storyboard: registers the view class of each decoration kind, in the
    // order of `decorationKinds`. A layout made plainly has no decoration classes registered.
    void initWithCoder(const DecorationViewClassLookup& viewClassForKind);

    void prepareLayout() override;
    ui::Size collectionViewContentSize() const override { return m_contentSize; }
    std::vector<Attributes> layoutAttributesForElementsInRect(const ui::Rect& rect) const override;
    std::optional<Attributes> layoutAttributesForItemAtIndexPath(const ui::IndexPath& indexPath) const override;
    std::optional<Attributes> layoutAttributesForDecorationViewOfKind(const std::string& kind,
                                                                      const ui::IndexPath& indexPath) const override;
    bool shouldInvalidateLayoutForBoundsChange(const ui::Rect& newBounds) const override { return false; }

    // The section builders: each takes the section's top edge and, when `sectionHeight` is
    // given, stores the section's height there.
    std::vector<Attributes> layoutAttributesForSectionTopWithOffsetY(double offsetY, double* sectionHeight) const;
    std::vector<Attributes> layoutAttributesForSectionOwnedWithOffsetY(double offsetY, double* sectionHeight) const;
    std::vector<Attributes> layoutAttributesForSectionStatusWithOffsetY(double offsetY, double* sectionHeight) const;
    std::vector<Attributes> layoutAttributesForSectionObtainableWithOffsetY(double offsetY, double* sectionHeight) const;
    std::vector<Attributes> layoutAttributesForSectionInfoWithOffsetY(double offsetY, double* sectionHeight) const;

    // Every cell and decoration entry of the last pass, in the order they were made.
    const std::vector<Attributes>& layoutElements() const { return m_layoutElements; }

private:
    bool isShowingNewDecksButton() const;
    bool isShowingStatus() const;
    long itemCount(long section) const;
    std::vector<Attributes> rowsOfDecks(long section, const char* bandKind, double offsetY) const;

    ui::Size m_contentSize;
    std::vector<Attributes> m_layoutElements;
};
