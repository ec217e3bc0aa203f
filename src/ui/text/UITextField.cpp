/*
 * Draws and handles an editable text field by joining the text state kept in `TextInput` to a
 * label, a selection bar, a composition underline and a caret, which sit inside one clipping view.
 * Edits and caret moves come back through `textInputNeedsDisplay`, where `updateLabel` chooses
 * what the label shows and asks for layout; `layoutSubviews` then picks the font and places the
 * pieces. Touches go the other way: `positionAt` turns a point into a character position for
 * `clickAtPosition`. `m_editing` steers both halves, so it has to be changed before the label is
 * updated. The delegate is asked before editing starts or ends and told afterwards.
 */
#include "UITextField.h"

#include "UIKeyboard.h"
#include "UILabel.h"
#include "UIWindow.h"
#include "private/UITextLayout.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double kTextInset = 4;
constexpr ZEQColor kPlaceholderColor{0.7, 0.7, 0.72, 1};

} // namespace

TextField::TextField(const Rect& frame)
    : Control(frame)
    , m_clip(std::make_shared<View>())
    , m_selection(detail::textDecorationView(detail::kSelectionColor))
    , m_label(std::make_shared<Label>())
    , m_marked(detail::textDecorationView(detail::kCaretColor))
    , m_caret(detail::textDecorationView(detail::kCaretColor))
{
    // The label may be wider than the field while editing, and clipping hides the part that has
    // slid out. With interaction off, touches go to the field itself and not to the views inside
    // it.
    m_clip->setClipsToBounds(true);
    m_clip->setUserInteractionEnabled(false);
    addSubview(m_clip);
    // The order is back to front: the selection lies under the letters, the underline and the
    // caret over them.
    m_clip->addSubview(m_selection);
    m_clip->addSubview(m_label);
    m_clip->addSubview(m_marked);
    m_clip->addSubview(m_caret);
    addTarget([this](Control&) { becomeFirstResponder(); }, ControlEventTouchUpInside);
    // `m_font` is the size asked for, while the label's font may be a smaller fitted one. Starting
    // from the label's own font gives `font()` an answer before `setFont` is called.
    m_font = m_label->font();
    updateLabel();
}

TextField::~TextField()
{
    // The view layer forgets a first responder that goes away without asking it: the keyboard
    // still has to hear that the editing ended.
    if (isFirstResponder())
        detail::textInputEndedEditing();
}

void TextField::setText(std::string text)
{
    replaceAllText(std::move(text));
}

void TextField::setPlaceholder(std::string placeholder)
{
    m_placeholder = std::move(placeholder);
    updateLabel();
}

const Font& TextField::font() const
{
    return m_font;
}

void TextField::setFont(const Font& font)
{
    m_font = font;
    // The label takes the full size at once; the next layout shrinks it again through `fitFont` if
    // need be.
    m_label->setFont(font);
    setNeedsLayout();
}

const Font& TextField::drawnFont() const
{
    return m_label->font();
}

void TextField::setNumberOfLines(int lines)
{
    // Zero and negative counts become 1, so the tests for more than one line have just two cases
    // to tell apart.
    m_numberOfLines = std::max(1, lines);
    updateLabel();
}

void TextField::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    m_adjustsFontSize = adjusts;
    setNeedsLayout();
}

void TextField::setMinimumFontSize(double pointSize)
{
    m_minimumFontSize = pointSize;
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

void TextField::textInputNeedsDisplay()
{
    updateLabel();
}

void TextField::updateLabel()
{
    // `displayText` includes an unfinished composition, so the placeholder goes away with the
    // first composed letter, before anything is committed to the text.
    const std::string shown = displayText();
    const bool showPlaceholder = shown.empty();
    m_label->setText(showPlaceholder ? m_placeholder : shown);
    m_label->setTextColor(showPlaceholder ? kPlaceholderColor : m_textColor);
    // A placeholder keeps its ellipsis even while the field is being edited, since there is no
    // typed text for the caret to move through.
    const bool typing = m_editing && !showPlaceholder;
    if (m_numberOfLines > 1) {
        // While editing every line is laid out (the caret may go anywhere); otherwise the last
        // line that fits ends in "…".
        m_label->setNumberOfLines(typing ? 0 : m_numberOfLines);
        m_label->setLineBreakMode(typing ? LineBreakMode::WordWrap : LineBreakMode::TruncateTail);
    } else {
        // While editing the label is as wide as its text and slides; otherwise it ends in "…".
        m_label->setNumberOfLines(1);
        m_label->setLineBreakMode(typing ? LineBreakMode::Clip : LineBreakMode::TruncateTail);
    }
    setNeedsLayout();
}

Rect TextField::textArea() const
{
    const Rect b = bounds();
    // A field 100 wide leaves 92 for the text, starting at 4. One only 5 wide gives 0 and not -3,
    // which keeps the widths computed from this area from going negative.
    return {kTextInset, 0, std::max(0.0, b.width() - 2 * kTextInset), b.height()};
}

std::string TextField::drawnText() const
{
    std::string shown = displayText();
    return shown.empty() ? m_placeholder : shown;
}

// One line fits with room for the caret at its end, so that the size does not change when the
// editing begins; wrapped lines fit in number, width and height.
bool TextField::textFits(const std::string& text, const Font& font, const Rect& area) const
{
    // With an area of 92 and a caret 2 wide, for example, text up to 90 wide fits.
    if (m_numberOfLines <= 1)
        return detail::TextLines(text, font, area.width(), false, TextAlignment::Left).naturalWidth() + detail::kCaretWidth <= area.width();
    const detail::TextLines lines(text, font, area.width(), true, textAlignment());
    return lines.lineCount() <= static_cast<std::size_t>(m_numberOfLines) && lines.naturalWidth() <= area.width()
           && lines.height() <= area.height();
}

void TextField::fitFont(const Rect& area)
{
    // The search restarts from the requested font each time, so the text grows back when it gets
    // shorter or the field wider. Sizes drop by one point: from 17 with a minimum of 12 it tries
    // 17 down to 13 and then settles on 12 without measuring it, leaving the label to cut what
    // does not fit.
    Font fitted = m_font;
    if (m_adjustsFontSize) {
        const std::string text = drawnText();
        while (fitted.pointSize() - 1 >= m_minimumFontSize && !textFits(text, fitted, area))
            fitted = fitted.withSize(fitted.pointSize() - 1);
    }
    if (!(fitted == m_label->font()))
        m_label->setFont(fitted);
}

bool TextField::showsWholeText()
{
    // The fitted font is chosen during layout, so a pending layout has to run before `drawnFont`
    // is measured.
    layoutIfNeeded();
    return textFits(drawnText(), drawnFont(), textArea());
}

// The lines as the label draws them (broken the same way, their block centred), so that the
// caret, the selection and a click find the letters where they are seen.
void TextField::layoutWrappedLines(const Rect& area)
{
    m_scrollX = 0;
    m_label->setFrame({0, 0, area.width(), area.height()});
    const detail::TextLines lines(displayText(), drawnFont(), area.width(), true, textAlignment());
    m_wrappedTop = (area.height() - lines.height()) / 2;
    const bool editing = m_editing;
    // In this class `m_caret` is the view that draws the caret; the character position of the same
    // name is private to `TextInput` and is reached through `displayCaret`.
    const Rect caret = lines.caretRect(displayCaret());
    // The inner `max` keeps the upper bound of `clamp` from falling below 0 in an area narrower
    // than the caret, which `clamp` does not allow.
    m_caret->setFrame({std::clamp(caret.minX(), 0.0, std::max(0.0, area.width() - detail::kCaretWidth)), caret.minY() + m_wrappedTop,
                       detail::kCaretWidth, caret.height()});
    const TextRange selection = selectedRange();
    m_caret->setHidden(!editing || selection.length > 0);
    const auto selected = editing ? lines.selectionRects(selection) : std::vector<Rect>{};
    m_selection->setHidden(selected.empty());
    if (!selected.empty())
        m_selection->setFrame(selected.front().offsetBy(0, m_wrappedTop));
    const auto marked = editing ? lines.selectionRects(markedRangeInDisplay()) : std::vector<Rect>{};
    m_marked->setHidden(marked.empty());
    if (!marked.empty())
        m_marked->setFrame({marked.front().minX(), marked.front().maxY() + m_wrappedTop - 1, marked.front().width(), 1});
}

void TextField::layoutSubviews()
{
    const Rect b = bounds();
    const Rect area = textArea();
    m_clip->setFrame(area);
    // This comes before any measuring, because the code below and `layoutWrappedLines` lay the
    // text out in `drawnFont`.
    fitFont(area);
    if (m_numberOfLines > 1) {
        layoutWrappedLines(area);
        return;
    }
    const std::string shown = displayText();
    const Font& font = drawnFont();
    const double lineHeight = std::min(b.height(), font.lineHeight());
    const double lineTop = (b.height() - lineHeight) / 2;
    // Outside editing the label gets exactly the visible area, so its tail truncation works
    // against the right width, and the slide is reset for the next editing.
    if (!m_editing) {
        m_scrollX = 0;
        m_label->setFrame({0, 0, area.width(), area.height()});
        m_caret->setHidden(true);
        m_selection->setHidden(true);
        m_marked->setHidden(true);
        return;
    }
    // The text is measured first to learn how wide the content must be, then laid out again at
    // that width so that the alignment applies to the whole content. The caret's width is added to
    // leave room for it after the last letter.
    const double natural = detail::TextLines(shown, font, area.width(), false, TextAlignment::Left).naturalWidth();
    const double contentWidth = std::max(area.width(), natural + detail::kCaretWidth);
    const detail::TextLines lines(shown, font, contentWidth, false, textAlignment());
    const double caretX = std::min(lines.caretRect(displayCaret()).minX(), contentWidth - detail::kCaretWidth);
    // Keep the caret in view: slide just enough when it would leave the area.
    if (caretX < m_scrollX)
        m_scrollX = caretX;
    else if (caretX + detail::kCaretWidth > m_scrollX + area.width())
        m_scrollX = caretX + detail::kCaretWidth - area.width();
    // This pulls the text back after deletions: if the content shrinks to 102 in an area of 92, a
    // slide of 60 becomes 10. The upper bound cannot be negative, as `contentWidth` is at least
    // the area's width.
    m_scrollX = std::clamp(m_scrollX, 0.0, contentWidth - area.width());
    m_label->setFrame({-m_scrollX, 0, contentWidth, area.height()});

    const TextRange selection = selectedRange();
    // Positions from `lines` are in content coordinates, so the slide is subtracted for each view
    // placed in the clip. With an area of 92, a caret 2 wide and text 150 wide, a caret at the end
    // slides the text by 60 and is drawn at 90.
    m_caret->setFrame({caretX - m_scrollX, lineTop, detail::kCaretWidth, lineHeight});
    m_caret->setHidden(selection.length > 0);
    const auto selected = lines.selectionRects(selection);
    m_selection->setHidden(selected.empty());
    if (!selected.empty())
        m_selection->setFrame({selected.front().minX() - m_scrollX, lineTop, selected.front().width(), lineHeight});
    const auto marked = lines.selectionRects(markedRangeInDisplay());
    m_marked->setHidden(marked.empty());
    if (!marked.empty())
        m_marked->setFrame({marked.front().minX() - m_scrollX, lineTop + lineHeight - 1, marked.front().width(), 1});
}

Rect TextField::caretRect() const
{
    // The caret's frame is relative to the clip, while callers expect the field's coordinates. It
    // is the frame set by the last layout.
    return m_clip->convertRect(m_caret->frame(), this);
}

std::size_t TextField::positionAt(const Touch& touch)
{
    layoutIfNeeded();
    // The label's frame already carries the slide, so a point taken in the label needs no
    // correction for `m_scrollX`.
    const Point inLabel = touch.locationInView(m_label.get());
    if (m_numberOfLines > 1) {
        const detail::TextLines lines(displayText(), drawnFont(), m_label->bounds().width(), true, textAlignment());
        return lines.positionAt({inLabel.x, inLabel.y - m_wrappedTop});
    }
    const detail::TextLines lines(displayText(), drawnFont(), m_label->bounds().width(), false, textAlignment());
    return lines.positionAt({inLabel.x, 0});
}

bool TextField::canBecomeFirstResponder() const
{
    return isEnabled() && window() != nullptr;
}

bool TextField::becomeFirstResponder()
{
    // A repeated call succeeds without asking or telling the delegate again.
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // The delegate is held weakly; this one strong reference keeps it alive from the question to
    // the notice.
    auto listener = delegate();
    if (listener && !listener->textFieldShouldBeginEditing(*this))
        return false;
    if (!Control::becomeFirstResponder())
        return false;
    // Set only once the base class has accepted, and before `updateLabel`, which reads it to
    // switch the label from an ellipsis to sliding or full wrapping.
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
    if (!m_forcing && listener && !listener->textFieldShouldEndEditing(*this))
        return false;
    Control::resignFirstResponder();
    // Cleared before `setText`, whose label update would otherwise still use the editing layout.
    m_editing = false;
    // An unfinished composition is dropped, and the next editing starts with the caret at the end.
    setText(text());
    if (listener)
        listener->textFieldDidEndEditing(*this);
    detail::textInputEndedEditing();
    return true;
}

bool TextField::forceResignFirstResponder()
{
    // The flag skips only the delegate's question; the delegate still hears that editing ended.
    m_forcing = true;
    bool resigned = resignFirstResponder();
    m_forcing = false;
    return resigned;
}

bool TextField::textInputShouldChange(TextRange range, const std::string& replacement)
{
    auto listener = delegate();
    return !listener || listener->textFieldShouldChangeCharactersInRange(*this, range, replacement);
}

bool TextField::keyPressed(const KeyEvent& event)
{
    if (!m_editing)
        return Control::keyPressed(event);
    // The delegate is called while the key is handled and may drop the last outside reference to
    // the field; this one keeps it alive until the method returns.
    auto keep = shared_from_this();
    if (event.key == Key::Return) {
        // Return is taken here, before `handleTextKey` sees it, and counts as handled whatever the
        // delegate answers.
        if (auto listener = delegate())
            listener->textFieldShouldReturn(*this);
        return true;
    }
    return handleTextKey(event);
}

void TextField::touchesBegan(const std::vector<Touch>& touches)
{
    Control::touchesBegan(touches);
    // A press on a field not yet being edited starts no drag selection; `touchesEnded` places the
    // caret for that click.
    m_dragSelecting = m_editing && isEnabled() && !touches.empty();
    if (m_dragSelecting)
        clickAtPosition(positionAt(touches.front()), touches.front().modifiers & ModifierShift, touches.front().tapCount);
}

void TextField::touchesMoved(const std::vector<Touch>& touches)
{
    Control::touchesMoved(touches);
    // Extending leaves the anchor where the press put it, so the selection runs from there to the
    // pointer.
    if (m_dragSelecting && m_editing && !touches.empty())
        clickAtPosition(positionAt(touches.front()), true, 1);
}

void TextField::touchesEnded(const std::vector<Touch>& touches)
{
    // Read before the base class call, which can fire the touch-up action and start editing.
    // Comparing before and after tells that first click from one in a field already being edited.
    const bool wasEditing = m_editing;
    auto keep = shared_from_this();
    m_dragSelecting = false;
    Control::touchesEnded(touches);
    // The click that starts the editing places the caret too.
    if (!wasEditing && m_editing && !touches.empty())
        clickAtPosition(positionAt(touches.front()), false, 1);
}

} // namespace ui
