#pragma once

#include "UIResponder.h"
#include "UIScreen.h"
#include "UIView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class NavigationController;

// A screen: it owns a view made on first use, takes part in the platform's order of appearance
// (will appear, did appear, will disappear, did disappear), holds child screens and presents
// screens modally over itself.
class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view, loaded on first access (`loadView`, then `viewDidLoad`).
    View& view();
    const std::shared_ptr<View>& viewPointer();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<View> view);
    // Makes a plain view of the screen's size; override to build another.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void viewDidLayoutSubviews() {}

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }

    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return m_appearance; }
    // Drive the appearance calls of this screen (and, when it forwards them, of its children whose
    // views are inside its own). Calls that would not change anything are ignored, so that no
    // screen hears "will appear" twice in a row.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }

    // Child screens.
    ViewController* parentViewController() const { return m_parent; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return m_children; }
    void addChildViewController(std::shared_ptr<ViewController> child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) {}
    virtual void didMoveToParentViewController(ViewController* parent) {}
    // The nearest navigation controller above this screen.
    NavigationController* navigationController() const;

    // Modal presentation over the whole window. The screen that presents is the outermost parent
    // of the receiver. While the presented screen goes away, the presenter's `viewWillAppear`
    // still sees it as `presentedViewController`. Without animation the calls and the completion
    // happen at once; with it, the presented screen slides up from the bottom (and down when it
    // is dismissed). A screen that supports only landscape turns the interface while it is shown.
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion = {});
    // How a presented screen covers its presenter: FullScreen takes the presenter's view out of
    // the window once the presentation has finished; OverFullScreen leaves it beneath, for a
    // screen that lets it show through. The presenter's appearance calls are the same for both.
    enum class ModalPresentationStyle { FullScreen, OverFullScreen };
    ModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_modalPresentationStyle = style; }
    // Dismisses the screen presented by the receiver (or the receiver itself when it was
    // presented and presents nothing).
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const;
    ViewController* presentingViewController() const;
    bool isBeingPresented() const { return m_beingPresented; }
    bool isBeingDismissed() const { return m_beingDismissed; }

    virtual unsigned supportedInterfaceOrientations() const { return OrientationMaskPortrait; }
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const { return InterfaceOrientation::Portrait; }
    virtual bool prefersStatusBarHidden() const { return true; }

    Responder* nextResponder() const override;

protected:
    // Containers that forward appearance themselves use these for their children.
    static void forwardAppearance(ViewController& child, bool begin, bool appearing, bool animated);

private:
    friend class View;
    ViewController* presentationHost();
    void finishPresentation(const std::shared_ptr<ViewController>& presented, std::function<void()> completion);
    void finishDismissal(const std::shared_ptr<ViewController>& presented, std::function<void()> completion);
    void rootViewMovedToWindow(bool inWindow);

    std::shared_ptr<View> m_view;
    std::string m_title;
    Appearance m_appearance = Appearance::Disappeared;
    bool m_appearanceAnimated = false;
    ViewController* m_parent = nullptr;
    std::vector<std::shared_ptr<ViewController>> m_children;
    std::shared_ptr<ViewController> m_presented;
    ViewController* m_presenting = nullptr;
    bool m_beingPresented = false;
    bool m_beingDismissed = false;
    ModalPresentationStyle m_modalPresentationStyle = ModalPresentationStyle::FullScreen;
};

} // namespace ui
