#pragma once

// The round's results on the deck screen: the decided cards revealed one a second, each with its
// sound, then the line of how many were guessed, and then the notice that the presentation has
// finished. Main thread only.

#include "UICollectionView.h"
#include "UIViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZEQCardResult;
class ZEQGameResults;
class ZEQResultCollectionFooterView;
class ZEQTimer;

class ZEQResultCollectionViewController : public ui::ViewController,
                                          public ui::CollectionViewDataSource,
                                          public ui::CollectionViewDelegate {
public:
    static constexpr const char* kPresentationFinishedNotification = "ResultCollectionPresentationFinished";
    static constexpr double kRevealIntervalSeconds = 1.0;

    static constexpr const char* kStoryboardIdentifier = "ZEQResultCollectionViewController";
    static std::shared_ptr<ZEQResultCollectionViewController> make();
    ZEQResultCollectionViewController();
    ~ZEQResultCollectionViewController() override;

    const std::shared_ptr<ZEQGameResults>& gameResults() const { return m_gameResults; }
    void setGameResults(std::shared_ptr<ZEQGameResults> results) { m_gameResults = std::move(results); }
    const std::vector<std::shared_ptr<ZEQCardResult>>& displayedResults() const { return m_displayedResults; }
    const std::shared_ptr<ZEQTimer>& resultDisplayTimer() const { return m_resultDisplayTimer; }
    const std::string& currentSoundKey() const { return m_currentSoundKey; }
    bool showSummary() const { return m_showSummary; }
    std::shared_ptr<ZEQResultCollectionFooterView> footerView() const { return m_footerView.lock(); }
    ui::CollectionView& collectionView();

    // Nothing revealed, no summary; a running reveal goes on from the start.
    void resetScoreBoard();
    // Reveals the rest of the results, one a second; nothing at all for a round without results.
    void startPresentingResults();
    void resultDisplayTimerFired();

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    long collectionViewNumberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> collectionViewCellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                 const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::CollectionReusableView> collectionViewViewForSupplementaryElementOfKind(ui::CollectionView& collectionView,
                                                                                                const std::string& kind,
                                                                                                const ui::IndexPath& indexPath) override;

private:
    void stopTimer();
    std::size_t resultCount() const;

    std::shared_ptr<ZEQGameResults> m_gameResults;
    std::vector<std::shared_ptr<ZEQCardResult>> m_displayedResults;
    std::shared_ptr<ZEQTimer> m_resultDisplayTimer;
    std::string m_currentSoundKey;
    bool m_showSummary = false;
    std::weak_ptr<ZEQResultCollectionFooterView> m_footerView;
    std::shared_ptr<ui::CollectionView> m_collectionView;
};
