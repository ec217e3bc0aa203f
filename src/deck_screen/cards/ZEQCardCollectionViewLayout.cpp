/*
 * Works out each tile's frame in prepareLayout and keeps the entries in one list, which the rect
 * and item queries read without computing anything again. A layout pass therefore has to come
 * before either query can find a tile.
 */
#include "ZEQCardCollectionViewLayout.h"

#include "UICollectionView.h"
#include "ZEQLog.h"

using ui::IndexPath;
using Attributes = ui::CollectionViewLayoutAttributes;

void ZEQCardCollectionViewLayout::prepareLayout()
{
    CollectionViewFlowLayout::prepareLayout();
    std::vector<Attributes> entries;
    double y = 0;
    if (auto view = collectionView()) {
        for (long section = 0; section < kSectionCount; ++section) {
            const long count = view->numberOfItemsInSection(section);
            for (long item = 0; item < count; ++item) {
                auto attributes = Attributes::forCell(IndexPath::forItem(item, section));
                // y holds the bottom edge of the tile before, across section borders too. The
                // first tile gets x = (240 - 180) / 2 = 30 and y = 10 and ends at 190, so the next
                // starts at 200.
                attributes.frame = {(kCanvasWidth - kTileSize) / 2, y + kTileSpacing, kTileSize, kTileSize};
                entries.push_back(attributes);
                y = attributes.frame.maxY();
            }
        }
    }
    m_layoutAttributesArray = std::move(entries);
    m_contentSize = {kCanvasWidth, y + kTileSpacing};
}

std::vector<Attributes> ZEQCardCollectionViewLayout::layoutAttributesForElementsInRect(const ui::Rect& rect) const
{
    return storedAttributesInRect(m_layoutAttributesArray, rect);
}

std::optional<Attributes> ZEQCardCollectionViewLayout::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const
{
    return storedAttributesForItem(m_layoutAttributesArray, indexPath, ZEQ_FUNCTION_NAME);
}
