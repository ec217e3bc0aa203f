/*
 * Keeps one process-wide table of maker functions, keyed by storyboard name and then screen
 * identifier, and builds screens from it on request. A Storyboard object holds only a name and
 * looks it up at each call, so it sees registrations made after it was built. One mutex guards the
 * table and is released before a maker runs.
 */
#include "UIStoryboard.h"

#include "UIViewController.h"
#include "ZEQLog.h"

#include <map>
#include <mutex>

namespace ui {

namespace {

struct Entry {
    std::string identifier;
    Storyboard::Maker maker;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::vector<Entry>> entries;
    std::map<std::string, std::string> initial;
};

Registry& registry()
{
    // Allocated once and never deleted, so it serves static initialisers in other files and calls
    // made while statics are destroyed at exit.
    static Registry* r = new Registry();
    return *r;
}

} // namespace

void Storyboard::registerViewController(const std::string& storyboard, const std::string& identifier, Maker maker, bool initial)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto& list = r.entries[storyboard];
    // Registering an identifier again replaces its maker and moves it to the end of the list.
    std::erase_if(list, [&](const Entry& e) { return e.identifier == identifier; });
    list.push_back({identifier, std::move(maker)});
    if (initial || !r.initial.count(storyboard))
        r.initial[storyboard] = identifier;
}

void Storyboard::unregisterViewController(const std::string& storyboard, const std::string& identifier)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto& list = r.entries[storyboard];
    std::erase_if(list, [&](const Entry& e) { return e.identifier == identifier; });
    // Removing the initial screen passes the role to the oldest remaining entry: with A, B and C
    // registered in that order, B follows A.
    if (r.initial.count(storyboard) && r.initial[storyboard] == identifier) {
        r.initial.erase(storyboard);
        if (!list.empty())
            r.initial[storyboard] = list.front().identifier;
    }
}

bool Storyboard::hasStoryboard(const std::string& storyboard)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.entries.find(storyboard);
    // An empty list counts as no storyboard, because lookups through operator[] elsewhere leave
    // one behind for unknown names.
    return it != r.entries.end() && !it->second.empty();
}

Storyboard::Storyboard(std::string name)
    : m_name(std::move(name))
{
}

bool Storyboard::hasViewController(const std::string& identifier) const
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& entry : r.entries[m_name])
        if (entry.identifier == identifier)
            return true;
    return false;
}

std::shared_ptr<ViewController> Storyboard::instantiateViewControllerWithIdentifier(const std::string& identifier) const
{
    // Copied out so that it runs unlocked; a maker that itself used a Storyboard would otherwise
    // block on this non-recursive mutex.
    Maker maker;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto& entry : r.entries[m_name])
            if (entry.identifier == identifier)
                maker = entry.maker;
    }
    if (!maker) {
        ZEQLog("Storyboard " + m_name + " has no screen with the identifier " + identifier);
        return nullptr;
    }
    return maker();
}

std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController() const
{
    std::string identifier;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.initial.find(m_name);
        if (it != r.initial.end())
            identifier = it->second;
    }
    if (identifier.empty()) {
        ZEQLog("Storyboard " + m_name + " has no initial screen");
        return nullptr;
    }
    return instantiateViewControllerWithIdentifier(identifier);
}

} // namespace ui
