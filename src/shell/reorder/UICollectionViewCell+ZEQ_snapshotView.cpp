/*
 * Takes the cell's snapshot, passing false to skip pending updates.
 */
#include "UICollectionViewCell+ZEQ_snapshotView.h"

std::shared_ptr<ui::View> ZEQ_snapshotView(ui::CollectionViewCell& cell)
{
    return cell.snapshotView(false);
}
