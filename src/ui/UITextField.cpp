/*
 * Edits one line of text, shown by a label with a thin caret view on top. The text is kept in the
 * field; updateLabel() copies it or the placeholder to the label, and layoutSubviews() measures it
 * to place the caret. Keys change the text only while the field is first responder. The delegate
 * is asked before editing starts, changes the text or ends, and told after a start or an end,
 * followed by the keyboard.
 */
#include "UITextField.h"

#include "UIKeyboard.h"
#include "UILabel.h"
#include "UIWindow.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double kTextInset = 4;
constexpr double kCaretWidth = 2;
constexpr ZEQColor kPlaceholderColor{0.7, 0.7, 0.72, 1};
constexpr ZEQColor kCaretColor{0.2, 0.45, 0.95, 1};

} // namespace

TextField::TextField(const Rect& frame)
    : Control(frame)
    , m_label(std::make_shared<Label>())
    , m_caret(std::make_shared<View>())
{
    m_caret->setBackgroundColor(kCaretColor);
    m_caret->setHidden(true);
    // Touches on the caret should reach the field.
    m_caret->setUserInteractionEnabled(false);
    // The label is added before the caret, so the caret draws over it.
    addSubview(m_label);
    addSubview(m_caret);
    addTarget([this](Control&) { becomeFirstResponder(); }, ControlEventTouchUpInside);
    updateLabel();
}

TextField::~TextField()
{
    // The view layer forgets a first responder that goes away without asking it: the keyboard
    // still has to hear that the editing ended.
    if (isFirstResponder())
        detail::textInputEndedEditing();
}

// Does not ask the delegate; keyPressed() does that before it comes here.
void TextField::setText(std::string text)
{
    m_text = std::move(text);
    updateLabel();
}

void TextField::setPlaceholder(std::string placeholder)
{
    m_placeholder = std::move(placeholder);
    updateLabel();
}

const Font& TextField::font() const
{
    return m_label->font();
}

void TextField::setFont(const Font& font)
{
    m_label->setFont(font);
    // The height and place of the caret depend on the font.
    setNeedsLayout();
}

void TextField::setTextColor(ZEQColor color)
{
    m_textColor = color;
    updateLabel();
}

TextAlignment TextField::textAlignment() const
{
    return m_label->textAlignment();
}

void TextField::setTextAlignment(TextAlignment alignment)
{
    m_label->setTextAlignment(alignment);
    setNeedsLayout();
}

void TextField::updateLabel()
{
    const bool showPlaceholder = m_text.empty();
    m_label->setText(showPlaceholder ? m_placeholder : m_text);
    m_label->setTextColor(showPlaceholder ? kPlaceholderColor : m_textColor);
    m_caret->setHidden(!m_editing);
    setNeedsLayout();
}

void TextField::layoutSubviews()
{
    const Rect b = bounds();
    // A field narrower than both insets gets an area of no width instead of a negative one.
    const Rect area{kTextInset, 0, std::max(0.0, b.width() - 2 * kTextInset), b.height()};
    m_label->setFrame(area);
    // The caret stands after the text, where the alignment put it.
    const double textWidth = std::min(m_text.empty() ? 0.0 : font().sizeOfText(m_text).width, area.width());
    double x = area.minX() + textWidth;
    if (textAlignment() == TextAlignment::Center)
        x = area.midX() + textWidth / 2;
    else if (textAlignment() == TextAlignment::Right)
        x = area.maxX();
    const double height = std::min(b.height(), font().lineHeight());
    m_caret->setFrame({std::min(x, b.width() - kCaretWidth), (b.height() - height) / 2, kCaretWidth, height});
}

bool TextField::canBecomeFirstResponder() const
{
    return isEnabled() && window() != nullptr;
}

bool TextField::becomeFirstResponder()
{
    // Already editing, so the delegate is not asked or told again.
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    auto listener = delegate();
    if (listener && !listener->textFieldShouldBeginEditing(*this))
        return false;
    // Editing is marked only after the base class has accepted, so a refusal leaves the caret
    // hidden.
    if (!Control::becomeFirstResponder())
        return false;
    m_editing = true;
    updateLabel();
    if (listener)
        listener->textFieldDidBeginEditing(*this);
    detail::textInputBeganEditing();
    return true;
}

bool TextField::resignFirstResponder()
{
    if (!isFirstResponder())
        return Control::resignFirstResponder();
    auto listener = delegate();
    // A refusal keeps the field editing, except when the end is forced.
    if (!m_forcing && listener && !listener->textFieldShouldEndEditing(*this))
        return false;
    Control::resignFirstResponder();
    m_editing = false;
    updateLabel();
    if (listener)
        listener->textFieldDidEndEditing(*this);
    detail::textInputEndedEditing();
    return true;
}

// Skips only the question to the delegate; it is still told that the editing ended.
bool TextField::forceResignFirstResponder()
{
    m_forcing = true;
    bool resigned = resignFirstResponder();
    m_forcing = false;
    return resigned;
}

bool TextField::keyPressed(const KeyEvent& event)
{
    if (!m_editing)
        return Control::keyPressed(event);
    // Holds the field through the delegate's calls, which might drop the last other reference to
    // it.
    auto keep = shared_from_this();
    auto listener = delegate();
    if (event.key == Key::Return) {
        if (listener)
            listener->textFieldShouldReturn(*this);
        // Return is used up here and puts nothing into the text.
        return true;
    }
    auto edit = editForKey(m_text, event, false);
    // The key makes no edit, so it is reported as not handled.
    if (!edit)
        return false;
    if (listener && !listener->textFieldShouldChangeCharactersInRange(*this, edit->first, edit->second))
        return true;
    setText(replacingCharacters(m_text, edit->first, edit->second));
    return true;
}

} // namespace ui
