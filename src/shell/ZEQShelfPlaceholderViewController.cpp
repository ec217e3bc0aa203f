/*
 * Waits for either of two deck manager notifications and then has the launch lid slide off. Both
 * lead to the same handler, which does nothing once the lid is gone or leaving.
 */
#include "ZEQShelfPlaceholderViewController.h"

#include "UIWeakCall.h"
#include "ZEQDefaultImageWindow.h"
#include "ZEQQueue.h"

namespace {
constexpr const char* kDidLoadOwnedDecks = "ZEQDeckManagerDidLoadOwnedDecksNotification";
constexpr const char* kDecksDidChange = "ZEQDeckManagerDecksDidChangeNotification";
}

std::shared_ptr<ZEQShelfPlaceholderViewController> ZEQShelfPlaceholderViewController::make()
{
    auto placeholder = std::make_shared<ZEQShelfPlaceholderViewController>(PrivateKey{});
    // Registration needs a weak pointer to the screen, which exists only after make_shared has
    // finished, so it cannot move into the constructor.
    placeholder->registerForNotifications();
    return placeholder;
}

void ZEQShelfPlaceholderViewController::registerForNotifications()
{
    auto weak = ui::weakFrom(this);
    auto& center = ZEQNotificationCenter::defaultCenter();
    auto react = ui::weakCall(weak, [](ZEQShelfPlaceholderViewController& self, const ZEQNotification&) { self.ownedDecksArrived(); });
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
    // The slide starts on a later turn of the main queue, after the notification has been
    // delivered.
    ZEQQueue::main().async([] { ZEQDefaultImageWindow::hideDefaultImageWindowAnimated(true); });
}
