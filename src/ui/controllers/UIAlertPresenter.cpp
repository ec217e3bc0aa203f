/*
 * Shows the alerts and sheets of the whole process in a single window, one panel at a time. Panels
 * form a stack whose last entry is the one drawn; showing or hiding one changes the stack and then
 * builds the window's content anew. A tap or key only reports a button index through the panel's
 * callback, and the panel stays until its owner asks for it to be hidden. Layout happens on a
 * canvas 320 units wide, which a transform scales to the screen.
 */
#include "private/UIAlertPresenter.h"

#include "UIButton.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UIWeakCall.h"
#include "UIWindow.h"

#include <algorithm>
#include <memory>

namespace ui::detail {

namespace {

// Widths, heights and font sizes here are in canvas units: a screen 640 wide gives a scale of 2.
constexpr double kCanvasWidth = 320;
constexpr double kAlertWidth = 270;
constexpr double kButtonHeight = 44;
const ZEQColor kButtonBlue = ZEQColor::fromRGBA255(0, 122, 255);
const ZEQColor kDestructiveRed = ZEQColor::fromRGBA255(255, 59, 48);

// The panel in front: it takes the keys (Escape cancels, Return picks the first other button).
class PanelView final : public View {
public:
    explicit PanelView(const AlertPanel& panel)
        : m_panel(panel)
    {
    }
    bool canBecomeFirstResponder() const override { return true; }
    bool keyPressed(const KeyEvent& event) override
    {
        if (event.key == Key::Escape && m_panel.cancelIndex >= 0) {
            tap(m_panel.cancelIndex);
            return true;
        }
        if (event.key == Key::Return && !m_panel.buttons.empty()) {
            // Starts at the first button and steps over the cancel button. With two buttons and
            // cancel at 0 this picks 1; when cancel is the only button, it is picked after all.
            long index = 0;
            while (index == m_panel.cancelIndex && index + 1 < static_cast<long>(m_panel.buttons.size()))
                ++index;
            tap(index);
            return true;
        }
        return false;
    }
    void tap(long index) const
    {
        if (m_panel.onTap)
            m_panel.onTap(index);
    }

private:
    // A copy, so taps and keys do not depend on the stack, whose entries move or vanish as panels
    // come and go.
    AlertPanel m_panel;
};

// Never destroyed, like the other process-wide holders of views.
std::vector<AlertPanel>& g_panels = *new std::vector<AlertPanel>();
// Made when the first panel is shown; afterwards it is hidden and reused.
std::shared_ptr<Window>& g_window = *new std::shared_ptr<Window>();

std::shared_ptr<Button> makeButton(const AlertPanel& panel, long index, const std::shared_ptr<PanelView>& owner)
{
    auto button = std::make_shared<Button>();
    button->setTitle(panel.buttons[static_cast<std::size_t>(index)]);
    button->setTitleColor(index == panel.destructiveIndex ? kDestructiveRed : kButtonBlue);
    button->setTitleColor(ZEQColor::fromWhite(0.6), ControlStateHighlighted);
    button->titleLabel().setFont(index == panel.cancelIndex ? Font::boldSystemFont(17) : Font::systemFont(17));
    // The panel view holds its buttons as subviews, so a strong pointer back to it from a button
    // would form a cycle.
    button->addTarget(weakCall(owner, [index](const PanelView& view, Control&) { view.tap(index); }), ControlEventTouchUpInside);
    return button;
}

std::shared_ptr<View> separator(const Rect& frame)
{
    auto line = std::make_shared<View>(frame);
    line->setBackgroundColor(ZEQColor::fromWhite(0.8));
    // The line between two buttons in a row is added on top of them, so it must let touches
    // through.
    line->setUserInteractionEnabled(false);
    return line;
}

std::shared_ptr<PanelView> buildPanel(const AlertPanel& panel, const Rect& canvas)
{
    auto view = std::make_shared<PanelView>(panel);
    double width = panel.sheet ? canvas.width() - 16 : kAlertWidth;
    // Runs down the panel as content is added and ends as its height. A lone title 20 high starts
    // at 20, moves this to 46, and the 14 added below makes it 60. Without text it stays 0 and the
    // buttons begin at the top edge.
    double y = panel.title.empty() && panel.message.empty() ? 0 : 20;
    auto addText = [&](const std::string& text, const Font& font, ZEQColor color) {
        if (text.empty())
            return;
        auto label = std::make_shared<Label>();
        label->setText(text);
        label->setFont(font);
        label->setTextColor(color);
        // Zero lifts the limit on lines, so long text wraps within the panel's width less 16 on
        // either side.
        label->setNumberOfLines(0);
        label->setTextAlignment(TextAlignment::Center);
        Size size = label->sizeThatFits({width - 32, 0});
        label->setFrame({16, y, width - 32, size.height});
        view->addSubview(label);
        y += size.height + 6;
    };
    addText(panel.title, panel.sheet ? Font::systemFont(13) : Font::boldSystemFont(17),
            panel.sheet ? ZEQColor::fromWhite(0.55) : ZEQColor::black());
    addText(panel.message, Font::systemFont(13), ZEQColor::black());
    if (y > 0)
        y += 14;

    // A sheet's cancel button is left out here because it gets a place of its own further down; an
    // alert's stays in.
    std::vector<long> order;
    for (long i = 0; i < static_cast<long>(panel.buttons.size()); ++i)
        if (i != panel.cancelIndex || !panel.sheet)
            order.push_back(i);
    bool sideBySide = !panel.sheet && panel.buttons.size() == 2;
    if (sideBySide) {
        // Two buttons share a row, the cancel button on the left.
        if (panel.cancelIndex == 1)
            std::reverse(order.begin(), order.end());
        view->addSubview(separator({0, y, width, 0.5}));
        for (std::size_t i = 0; i < order.size(); ++i) {
            auto button = makeButton(panel, order[i], view);
            button->setFrame({width / 2 * static_cast<double>(i), y, width / 2, kButtonHeight});
            view->addSubview(button);
        }
        view->addSubview(separator({width / 2, y, 0.5, kButtonHeight}));
        y += kButtonHeight;
    } else {
        // Stacked alert buttons end with the cancel button: three buttons with cancel at 0 come
        // out as 1, 2, 0.
        if (!panel.sheet && panel.cancelIndex >= 0) {
            order.erase(std::remove(order.begin(), order.end(), panel.cancelIndex), order.end());
            order.push_back(panel.cancelIndex);
        }
        for (long index : order) {
            view->addSubview(separator({0, y, width, 0.5}));
            auto button = makeButton(panel, index, view);
            button->setFrame({0, y, width, kButtonHeight});
            view->addSubview(button);
            y += kButtonHeight;
        }
    }
    view->setBackgroundColor(ZEQColor::fromWhite(0.97, 0.98));
    view->layer().setCornerRadius(12);
    view->setClipsToBounds(true);
    // Both placements need the final height, so they follow the buttons.
    if (!panel.sheet) {
        view->setFrame({(canvas.width() - width) / 2, (canvas.height() - y) / 2, width, y});
        return view;
    }
    // On a canvas 480 high the bottom is 472. A cancel button takes 428 to 472 and lifts the
    // bottom to 420, so a panel 88 high lies from 332 to 420.
    double bottom = canvas.height() - 8;
    if (panel.cancelIndex >= 0) {
        // The sheet's cancel button stands apart, below the others.
        auto cancel = makeButton(panel, panel.cancelIndex, view);
        cancel->setBackgroundColor(ZEQColor::fromWhite(0.97, 0.98));
        cancel->layer().setCornerRadius(12);
        cancel->setFrame({8, bottom - kButtonHeight, width, kButtonHeight});
        // It goes into the window because it lies outside the panel's frame, and the panel clips
        // its content. The next rebuild removes it with the window's other subviews.
        g_window->addSubview(cancel);
        bottom -= kButtonHeight + 8;
    }
    view->setFrame({8, bottom - y, width, y});
    return view;
}

// Brings the window in line with the stack; each change to the stack must be followed by this
// call. An empty stack empties and hides the window, otherwise the last panel is built afresh over
// a dimmed background.
void rebuild()
{
    if (g_panels.empty()) {
        if (g_window) {
            // Goes through a copy, because removing a subview changes the window's own list.
            for (const auto& subview : std::vector<std::shared_ptr<View>>(g_window->subviews()))
                subview->removeFromSuperview();
            g_window->setHidden(true);
        }
        return;
    }
    Rect screen = Screen::main().bounds();
    if (!g_window) {
        g_window = std::make_shared<Window>(screen);
        g_window->setWindowLevel(Window::LevelAlert);
    }
    double scale = screen.width() / kCanvasWidth;
    g_window->setTransform(AffineTransform::makeScale(scale, scale));
    g_window->setFrame(screen);
    for (const auto& subview : std::vector<std::shared_ptr<View>>(g_window->subviews()))
        subview->removeFromSuperview();
    // Read after the transform and frame are set, since the layout needs the size in canvas units
    // and not in screen units.
    Rect canvas = g_window->bounds();
    auto dim = std::make_shared<View>(canvas);
    dim->setBackgroundColor(ZEQColor::fromWhite(0, 0.4));
    g_window->addSubview(dim);
    auto panel = buildPanel(g_panels.back(), canvas);
    g_window->addSubview(panel);
    g_window->setHidden(false);
    // Comes last, once the panel is in a visible window, so that Escape and Return reach it.
    panel->becomeFirstResponder();
}

} // namespace

void showAlertPanel(AlertPanel panel)
{
    // The new panel covers an earlier one, which stays in the stack and is drawn again once this
    // one is hidden.
    g_panels.push_back(std::move(panel));
    rebuild();
}

void hideAlertPanel(const void* owner)
{
    // The owner's address is the key, so a panel behind the front one can be taken out too. An
    // owner without a panel changes nothing, which makes a repeated call harmless.
    auto it = std::find_if(g_panels.begin(), g_panels.end(), [&](const AlertPanel& p) { return p.owner == owner; });
    if (it == g_panels.end())
        return;
    g_panels.erase(it);
    rebuild();
}

} // namespace ui::detail
