#pragma once

#include "UICollectionViewCell.h"

#include <memory>

// A view showing the cell as it is drawn now, taken without waiting for pending layout.
std::shared_ptr<ui::View> ZEQ_snapshotView(ui::CollectionViewCell& cell);
