#include "ZEQShelfPlaceholderViewController.h"

#include "ZEQDefaultImageWindow.h"
#include "ZEQQueue.h"

namespace {
constexpr const char* kDidLoadOwnedDecks = "ZEQDeckManagerDidLoadOwnedDecksNotification";
constexpr const char* kDecksDidChange = "ZEQDeckManagerDecksDidChangeNotification";
}

void ZEQShelfPlaceholderViewController::registerForNotifications()
{
    std::weak_ptr<ZEQShelfPlaceholderViewController> weak =
        std::static_pointer_cast<ZEQShelfPlaceholderViewController>(shared_from_this());
    auto& center = ZEQNotificationCenter::defaultCenter();
    auto react = [weak](const ZEQNotification&) {
        if (auto self = weak.lock())
            self->ownedDecksArrived();
    };
    m_decksDidLoadObserver = center.addObserverForName(kDidLoadOwnedDecks, nullptr, weak, react);
    m_decksChangedObserver = center.addObserverForName(kDecksDidChange, nullptr, weak, react);
}

void ZEQShelfPlaceholderViewController::viewDidLoad()
{
    view().setBackgroundColor(ZEQColor::fromRGBA255(92, 58, 38));
}

void ZEQShelfPlaceholderViewController::ownedDecksArrived()
{
    if (ZEQDefaultImageWindow::isDefaultImageWindowHidden())
        return;
    ZEQQueue::main().async([] { ZEQDefaultImageWindow::hideDefaultImageWindowAnimated(true); });
}
