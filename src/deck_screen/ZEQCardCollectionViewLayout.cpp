/*
 * Lays the cards out as one centred column of square tiles, running through the sections in order.
 * prepareLayout computes the frames once and keeps them, and the two queries answer from that list
 * with copies whose hidden flags are brought up to date.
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
                // y is the bottom of the tile before. With a tile size of 100 and a spacing of 10,
                // two tiles start at 10 and 120, and the content is 230 high.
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
    std::vector<Attributes> result;
    for (const auto& entry : m_layoutAttributesArray)
        if (entry.frame.intersects(rect))
            result.push_back(entry);
    // Done on the result, so the kept entries stay as prepareLayout made them.
    adoptFlowHiddenFlags(result, rect);
    return result;
}

std::optional<Attributes> ZEQCardCollectionViewLayout::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const
{
    for (const auto& entry : m_layoutAttributesArray) {
        if (entry.indexPath == indexPath) {
            Attributes found = entry;
            adoptFlowHiddenFlag(found);
            return found;
        }
    }
    ZEQLogf("%s - Can't find indexPath in layout cache: item %ld - section %ld", ZEQ_FUNCTION_NAME.c_str(), indexPath.item,
            indexPath.section);
    return std::nullopt;
}
