#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class ViewController;

// Screens made by name: the stand-in for storyboards and interface files. Each library
// registers the screens it builds under the storyboard's name and the screen's identifier; the
// first screen registered for a storyboard is its initial screen unless one is marked.
class Storyboard {
public:
    using Maker = std::function<std::shared_ptr<ViewController>()>;

    static void registerViewController(const std::string& storyboard, const std::string& identifier, Maker maker, bool initial = false);
    static void unregisterViewController(const std::string& storyboard, const std::string& identifier);
    static bool hasStoryboard(const std::string& storyboard);

    explicit Storyboard(std::string name);
    const std::string& name() const { return m_name; }
    bool hasViewController(const std::string& identifier) const;
    // A new screen, or none (logged) when nothing is registered under the identifier.
    std::shared_ptr<ViewController> instantiateViewControllerWithIdentifier(const std::string& identifier) const;
    std::shared_ptr<ViewController> instantiateInitialViewController() const;

private:
    std::string m_name;
};

} // namespace ui
