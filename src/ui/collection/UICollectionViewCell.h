#pragma once

#include "UICollectionViewLayoutAttributes.h"
#include "UIView.h"

#include <memory>
#include <string>

namespace ui {

// A view that a collection view shows for one element and keeps for reuse once the element has
// gone out of sight.
class CollectionReusableView : public View {
public:
    using View::View;

    // The identifier (or, for decoration views, the kind) it was made and is reused under.
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    // Called before the view is handed out again for another element.
    virtual void prepareForReuse() {}
    // Called after the collection view placed the view by the layout's attributes.
    virtual void applyLayoutAttributes(const CollectionViewLayoutAttributes& attributes) {}

private:
    friend class CollectionView;
    std::string m_reuseIdentifier;
    std::string m_reuseKey; // the pool it goes back to: category, kind and identifier
};

// The view of one item. Subclasses put what they show into `contentView`, which always fills the
// cell; the cell shows the selection and the highlight of a press.
class CollectionViewCell : public CollectionReusableView {
public:
    explicit CollectionViewCell(const Rect& frame = {});

    View& contentView() const { return *m_contentView; }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected) { m_selected = selected; }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted) { m_highlighted = highlighted; }

    void prepareForReuse() override;

private:
    std::shared_ptr<View> m_contentView;
    bool m_selected = false;
    bool m_highlighted = false;
};

} // namespace ui
