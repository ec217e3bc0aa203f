#pragma once

#include "UICircularProgressView.h"
#include "UICollectionViewCell.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "ZEQDeckCollectionViewItem.h"
#include "ZEQNotificationCenter.h"

#include <memory>

// The cell of one deck on the shelf: the cover thumbnail with its shadow, the title (shown only
// while no cover is), the "new" badge and the download progress. It keeps itself current by
// observing its item (the item's deck and deck info) and the item's deck (its state and download
// progress, through the deck's notifications, which always arrive on the main queue), so the
// shelf never has to reload a cell whose deck changed. Main thread only.
class ZEQDeckCell : public ui::CollectionViewCell {
public:
    static constexpr double kWidth = 147;
    static constexpr double kHeight = 203;
    static constexpr double kProgressFadeSeconds = 0.3;
    // The progress an installing deck's ring shows when it turns indeterminate.
    static constexpr double kInstallingProgress = 0.1;

    // A cell as the shelf's storyboard makes it: its views, and its observers of cover and
    // content changes of any deck.
    static std::shared_ptr<ZEQDeckCell> make();
    ~ZEQDeckCell() override;

    const std::shared_ptr<ZEQDeckCollectionViewItem>& deckItem() const { return m_deckItem; }
    void setDeckItem(std::shared_ptr<ZEQDeckCollectionViewItem> item);

    bool showNewBadge() const { return !m_badgeImageView->isHidden(); }
    void setShowNewBadge(bool show) { m_badgeImageView->setHidden(!show); }

    ui::Label& titleView() const { return *m_titleView; }
    ui::ImageView& previewImageView() const { return *m_previewImageView; }
    ui::ImageView& shadowImageView() const { return *m_shadowImageView; }
    ui::View& progressContainerView() const { return *m_progressContainerView; }
    ui::CircularProgressView& progressView() const { return *m_progressView; }
    ui::ImageView& badgeImageView() const { return *m_badgeImageView; }

    // Loads the preferred cover thumbnail of the item's deck (or deck info) and shows it, or the
    // generic cover with the title when there is none. An answer that arrives after the item's
    // deck (or info) changed is dropped.
    void updateCoverImageFromDeck();
    void updateCoverImageFromDeckInfo();
    void updateCoverImage() {}

    void prepareForReuse() override;

private:
    ZEQDeckCell();
    void awakeFromNib();

    void registerKVOForDeckItem(const std::shared_ptr<ZEQDeckCollectionViewItem>& item);
    void unregisterKVOForDeckItem(const std::shared_ptr<ZEQDeckCollectionViewItem>& item);
    void registerKVOForDeck(const std::shared_ptr<ZEQDeck>& deck);
    void unregisterKVOForDeck(const std::shared_ptr<ZEQDeck>& deck);

    void itemDeckDidChange(const std::shared_ptr<ZEQDeck>& oldDeck, const std::shared_ptr<ZEQDeck>& newDeck);
    void itemDeckInfoDidChange(const std::shared_ptr<ZEQDeckInfo>& oldInfo, const std::shared_ptr<ZEQDeckInfo>& newInfo);
    void deckStateDidChange();
    void deckDownloadProgressDidChange();
    template <typename Source>
    void loadCoverFrom(const std::shared_ptr<Source>& source, const std::shared_ptr<Source>& (ZEQDeckCollectionViewItem::*current)() const);
    void showCoverImage(const ZEQImage& image);

    std::shared_ptr<ZEQDeckCollectionViewItem> m_deckItem;
    std::shared_ptr<ZEQDeck> m_observedDeck;
    int m_itemDeckObserver = 0;
    int m_itemDeckInfoObserver = 0;

    std::shared_ptr<ui::ImageView> m_shadowImageView;
    std::shared_ptr<ui::ImageView> m_previewImageView;
    std::shared_ptr<ui::Label> m_titleView;
    std::shared_ptr<ui::ImageView> m_badgeImageView;
    std::shared_ptr<ui::View> m_progressContainerView;
    std::shared_ptr<ui::CircularProgressView> m_progressView;

    ZEQObserverToken m_customCoverImageDidChangeObserver;
    ZEQObserverToken m_deckContentDidUpdateObserver;
    ZEQObserverToken m_deckStateObserver;
    ZEQObserverToken m_deckDownloadProgressObserver;
};
