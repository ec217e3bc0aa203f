#pragma once

#include "UIViewController.h"

#include <memory>

// A sheet of paper that slides out of the deck screen's slot (the card paper and the movie paper
// derive from it). Its bottom strip is the part that is torn off. The deck screen moves, pulls and
// tears the sheet; the sheet itself only shows what it holds.
class ZEQPrinterPaperViewController : public ui::ViewController {
public:
    ZEQPrinterPaperViewController() = default;

    const std::shared_ptr<ui::View>& paperBottomView() const { return m_paperBottomView; }
    void setPaperBottomView(std::shared_ptr<ui::View> view) { m_paperBottomView = std::move(view); }

private:
    std::shared_ptr<ui::View> m_paperBottomView;
};
