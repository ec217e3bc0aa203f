#pragma once

#include <functional>

namespace ui {

// Groups layer changes. Layers here never animate implicitly, so turning actions off only
// documents intent; the completion runs once every animation added inside the transaction has
// stopped (on the next turn of the main queue when none was added).
class Transaction {
public:
    static void begin();
    static void commit();
    static void setDisableActions(bool disable);
    static bool disableActions();
    static void setCompletionBlock(std::function<void()> completion);
};

} // namespace ui
