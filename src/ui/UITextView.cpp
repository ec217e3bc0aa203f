/*
 * Shows and edits text of several lines inside a scroll view. Each paragraph between line feeds
 * has its own label, with plain views for the caret, the selection and the underline of marked
 * text. Changes of text or style lead to updateParagraphs, which drops the cached line layout and
 * requests a layout pass; layoutSubviews then places everything from lines(). While the view is
 * first responder a drag selects instead of scrolling, and the delegate is asked and told as
 * editing starts and ends.
 */
#include "UITextView.h"

#include "UIKeyboard.h"
#include "UILabel.h"
#include "UIPanGestureRecognizer.h"
#include "UIWindow.h"
#include "private/UITextLayout.h"

#include <algorithm>

namespace ui {

TextView::TextView(const Rect& frame)
    : ScrollView(frame)
    , m_caret(detail::textDecorationView(detail::kCaretColor))
    , m_marked(detail::textDecorationView(detail::kCaretColor))
{
    // Both must be in place before updateParagraphs, which inserts the labels below m_marked. The
    // caret is added last and so lies on top.
    addSubview(m_marked);
    addSubview(m_caret);
    updateParagraphs();
}

TextView::~TextView()
{
    // A view destroyed while editing still has to match the textInputBeganEditing call made when
    // it started.
    if (isFirstResponder())
        detail::textInputEndedEditing();
}

void TextView::setText(std::string text)
{
    replaceAllText(std::move(text));
}

const Font& TextView::font() const
{
    return m_font;
}

void TextView::setFont(const Font& font)
{
    m_font = font;
    updateParagraphs();
}

ZEQColor TextView::textColor() const
{
    return m_textColor;
}

void TextView::setTextColor(ZEQColor color)
{
    m_textColor = color;
    updateParagraphs();
}

TextAlignment TextView::textAlignment() const
{
    return m_alignment;
}

void TextView::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    updateParagraphs();
}

void TextView::textInputNeedsDisplay()
{
    // Scrolling to the caret waits for layoutSubviews, because until then the caret and the
    // content size belong to the old text.
    m_revealCaret = isFirstResponder();
    updateParagraphs();
}

void TextView::updateParagraphs()
{
    // The cached lines depend on text, font and alignment, but lines() checks only the width, so
    // they must be dropped here.
    m_lines.reset();
    const std::string shown = displayText();
    std::vector<std::string> parts;
    std::size_t start = 0;
    // A text with n line feeds gives n + 1 parts, and an empty text gives one empty part. There is
    // thus at least one label, which layoutSubviews relies on, and the parts match the paragraphs
    // of TextLines index by index.
    while (true) {
        std::size_t end = shown.find('\n', start);
        parts.push_back(shown.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    while (m_paragraphs.size() > parts.size()) {
        m_paragraphs.back()->removeFromSuperview();
        m_paragraphs.pop_back();
    }
    while (m_paragraphs.size() < parts.size()) {
        auto label = std::make_shared<Label>();
        label->setNumberOfLines(0);
        label->setLineBreakMode(LineBreakMode::WordWrap);
        label->setUserInteractionEnabled(false);
        // Below the underline, so that the decorations stay in front of labels added later.
        insertSubviewBelow(label, m_marked.get());
        m_paragraphs.push_back(label);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        m_paragraphs[i]->setText(parts[i]);
        m_paragraphs[i]->setFont(m_font);
        m_paragraphs[i]->setTextColor(m_textColor);
        m_paragraphs[i]->setTextAlignment(m_alignment);
    }
    setNeedsLayout();
}

// Builds the layout on first use and again when the width between the insets changes. The returned
// reference is good only until the next rebuild or updateParagraphs.
const detail::TextLines& TextView::lines() const
{
    const double width = std::max(0.0, bounds().width() - m_textInset.left - m_textInset.right);
    if (!m_lines || width != m_linesWidth) {
        m_lines = std::make_unique<detail::TextLines>(displayText(), m_font, width, true, m_alignment);
        m_linesWidth = width;
    }
    return *m_lines;
}

void TextView::setEditable(bool editable)
{
    m_editable = editable;
    // Forced, so that the delegate cannot keep a read-only view in editing.
    if (!editable && isFirstResponder())
        forceResignFirstResponder();
}

void TextView::setTextContainerInset(EdgeInsets insets)
{
    m_textInset = insets;
    setNeedsLayout();
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate)
{
    m_textDelegate = delegate;
    auto strong = delegate.lock();
    // The base class needs the same object for scroll events. An expired delegate becomes an empty
    // pointer here and so clears the base's one too.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(std::shared_ptr<ScrollViewDelegate>(strong)));
}

void TextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    const detail::TextLines& laidOut = lines();
    const Point origin{m_textInset.left, m_textInset.top};
    // Each paragraph is exactly as tall as its wrapped lines (an empty one a line), so the text
    // starts at the top.
    const auto& frames = laidOut.paragraphFrames();
    for (std::size_t i = 0; i < m_paragraphs.size() && i < frames.size(); ++i)
        m_paragraphs[i]->setFrame(frames[i].offsetBy(origin.x, origin.y));
    // TextLines gives even an empty text one line for the caret, but that line does not count as
    // content.
    const double textHeight = displayText().empty() ? 0 : laidOut.height();
    setContentSize({bounds().width(), textHeight + m_textInset.top + m_textInset.bottom});

    const bool editing = isFirstResponder();
    const TextRange selection = selectedRange();
    const Rect caret = laidOut.caretRect(displayCaret()).offsetBy(origin.x, origin.y);
    // Near the right edge the caret is moved left by its own width, as it would otherwise stick
    // out of the view.
    m_caret->setFrame({std::min(caret.minX(), bounds().width() - detail::kCaretWidth), caret.minY(), detail::kCaretWidth, caret.height()});
    m_caret->setHidden(!editing || selection.length > 0);

    const auto selected = editing ? laidOut.selectionRects(selection) : std::vector<Rect>();
    // Selection views are kept for later and hidden when there are more than needed: after a
    // selection of five lines, one of two hides three.
    while (m_selectionViews.size() < selected.size()) {
        auto view = detail::textDecorationView(detail::kSelectionColor);
        // Behind the first label, so that the text is drawn over the selection colour.
        insertSubviewBelow(view, m_paragraphs.front().get());
        m_selectionViews.push_back(view);
    }
    for (std::size_t i = 0; i < m_selectionViews.size(); ++i) {
        m_selectionViews[i]->setHidden(i >= selected.size());
        if (i < selected.size())
            m_selectionViews[i]->setFrame(selected[i].offsetBy(origin.x, origin.y));
    }
    const auto marked = laidOut.selectionRects(markedRangeInDisplay());
    m_marked->setHidden(marked.empty());
    if (!marked.empty()) {
        // Only the last line of the marked text is underlined, by a strip 1 high along its bottom.
        const Rect line = marked.back().offsetBy(origin.x, origin.y);
        m_marked->setFrame({line.minX(), line.maxY() - 1, line.width(), 1});
    }
    // This comes after the content size is set and runs once per request, so later layout passes
    // do not pull the user back to the caret.
    if (m_revealCaret && editing) {
        m_revealCaret = false;
        scrollRectToVisible(caret.insetBy(-detail::kCaretWidth, -m_textInset.top / 2), false);
    }
}

Rect TextView::caretRect() const
{
    return m_caret->frame();
}

std::size_t TextView::positionOnAdjacentLine(std::size_t position, int direction) const
{
    const detail::TextLines& laidOut = lines();
    // The x is read from the position on each call, so a column is not remembered across a shorter
    // line.
    return laidOut.positionOnAdjacentLine(position, direction, laidOut.caretRect(position).minX());
}

TextRange TextView::lineRange(std::size_t position) const
{
    return lines().lineRange(position);
}

std::size_t TextView::positionAt(const Touch& touch) const
{
    const Point point = touch.locationInView(this);
    // TextLines measures from the text's own corner, so the insets that layoutSubviews adds are
    // taken off here.
    return lines().positionAt({point.x - m_textInset.left, point.y - m_textInset.top});
}

bool TextView::canBecomeFirstResponder() const
{
    return m_editable && window() != nullptr;
}

bool TextView::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // The delegate and then the base class can refuse before anything in this view has changed.
    auto listener = delegate();
    if (listener && !listener->textViewShouldBeginEditing(*this))
        return false;
    if (!ScrollView::becomeFirstResponder())
        return false;
    // While editing, a drag selects text; the wheel still scrolls.
    panGestureRecognizer().setEnabled(false);
    textInputNeedsDisplay();
    if (listener)
        listener->textViewDidBeginEditing(*this);
    detail::textInputBeganEditing();
    return true;
}

bool TextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return ScrollView::resignFirstResponder();
    auto listener = delegate();
    // Forcing skips only the question; the delegate still hears that editing ended.
    if (!m_forcing && listener && !listener->textViewShouldEndEditing(*this))
        return false;
    ScrollView::resignFirstResponder();
    // Undoes the switch made in becomeFirstResponder, unless scrolling is turned off altogether.
    panGestureRecognizer().setEnabled(isScrollEnabled());
    // An unfinished composition is dropped.
    if (!markedText().empty())
        setText(text());
    setNeedsLayout();
    if (listener)
        listener->textViewDidEndEditing(*this);
    detail::textInputEndedEditing();
    return true;
}

bool TextView::forceResignFirstResponder()
{
    m_forcing = true;
    bool resigned = resignFirstResponder();
    m_forcing = false;
    return resigned;
}

bool TextView::textInputShouldChange(TextRange range, const std::string& replacement)
{
    auto listener = delegate();
    return !listener || listener->textViewShouldChangeTextInRange(*this, range, replacement);
}

void TextView::textInputDidChange()
{
    if (auto listener = delegate())
        listener->textViewDidChange(*this);
}

void TextView::touchesBegan(const std::vector<Touch>& touches)
{
    // An editable text view keeps its clicks; a read-only one passes them on.
    if (!m_editable) {
        ScrollView::touchesBegan(touches);
        return;
    }
    // A press moves the caret only if editing was already under way; the click that starts editing
    // is handled in touchesEnded.
    m_clickStarted = isFirstResponder() && !touches.empty();
    if (m_clickStarted)
        clickAtPosition(positionAt(touches.front()), touches.front().modifiers & ModifierShift, touches.front().tapCount);
}

void TextView::touchesMoved(const std::vector<Touch>& touches)
{
    if (!m_editable) {
        ScrollView::touchesMoved(touches);
        return;
    }
    // A drag is passed on like a click with Shift held, for as long as the press that began it
    // lasts.
    if (m_clickStarted && !touches.empty())
        clickAtPosition(positionAt(touches.front()), true, 1);
}

void TextView::touchesEnded(const std::vector<Touch>& touches)
{
    if (!m_editable) {
        ScrollView::touchesEnded(touches);
        return;
    }
    m_clickStarted = false;
    // Read before becomeFirstResponder changes it, so that only the click that starts editing sets
    // the caret here.
    const bool wasEditing = isFirstResponder();
    if (becomeFirstResponder() && !wasEditing && !touches.empty()) {
        // The pending layout may scroll to the old caret, so it has to run before the touch is
        // turned into a text position.
        layoutIfNeeded();
        clickAtPosition(positionAt(touches.front()), false, 1);
    }
}

bool TextView::keyPressed(const KeyEvent& event)
{
    if (!isFirstResponder())
        return ScrollView::keyPressed(event);
    // The delegate may drop the last outside reference while the key is handled; this one keeps
    // the view alive until the call returns.
    auto keep = shared_from_this();
    return handleTextKey(event);
}

} // namespace ui
