#include "CADisplayLink+ZEQ_userInfo.h"

#include <map>
#include <memory>

namespace {

struct Association {
    std::weak_ptr<const ui::DisplayLink> link;
    ZEQDictionary userInfo;
};

// Keyed by address; the weak reference tells a live link from a later one at the same address.
std::map<const ui::DisplayLink*, Association>& associations()
{
    static std::map<const ui::DisplayLink*, Association> table;
    return table;
}

} // namespace

ZEQDictionary ZEQ_userInfo(const ui::DisplayLink& link)
{
    auto& table = associations();
    auto it = table.find(&link);
    if (it == table.end() || it->second.link.lock().get() != &link)
        return {};
    return it->second.userInfo;
}

void ZEQ_setUserInfo(ui::DisplayLink& link, ZEQDictionary userInfo)
{
    auto& table = associations();
    std::erase_if(table, [](const auto& entry) { return entry.second.link.expired(); });
    table[&link] = Association{link.weak_from_this(), std::move(userInfo)};
}
