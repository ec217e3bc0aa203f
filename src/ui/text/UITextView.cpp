/*
 * Shows, scrolls and edits text of several lines inside a scroll view. Changes to the font, colour
 * or alignment drop the cached layout and ask for a layout pass; layoutSubviews then has lines()
 * rebuild it and places the text blocks, caret, selection and composition mark from it. Only lines
 * near the visible area get a block, and blocks are reused while scrolling. Touches become text
 * positions and go to clickAtPosition, keys go to handleTextKey, and the delegate is asked before
 * editing starts, changes text or ends. Layout coordinates exclude the text inset, so it is added
 * when placing views and subtracted from touches.
 */
#include "UITextView.h"

#include "UIKeyboard.h"
#include "UIPanGestureRecognizer.h"
#include "UIWindow.h"
#include "private/UITextLayout.h"

#include <algorithm>

namespace ui {

namespace detail {

// A band of lines of a text view's laid-out text, drawing them from the layout it was given.
class TextViewLineBlock final : public View {
public:
    TextViewLineBlock() { setUserInteractionEnabled(false); }

    // Shows the lines [first, end) of the layout in the colour; redrawn only when that changed.
    void show(const std::shared_ptr<const TextLines>& lines, std::size_t first, std::size_t end, ZEQColor color, double width)
    {
        // Needs first < end and end no larger than the number of lines, since the last line's
        // bottom sets the height.
        const double top = lines->lineTop(first);
        setHidden(false);
        setFrame({0, top, width, lines->lineBottom(end - 1) - top});
        // Comparing pointers is enough: a rebuilt layout is a new object, and the block keeps the
        // old one alive, so its address cannot be used again. Position and visibility are set
        // above in any case, as they need no redraw.
        if (lines == m_lines && first == m_first && end == m_end && color == m_color)
            return;
        m_lines = lines;
        m_first = first;
        m_end = end;
        m_color = color;
        setNeedsDisplay();
    }
    // Hidden, and the layout let go.
    void release()
    {
        setHidden(true);
        // Without a layout firstLine() returns its "nothing shown" value, so the next pass treats
        // the block as free. It also keeps a hidden block from holding an outdated layout in
        // memory.
        m_lines.reset();
    }
    std::size_t firstLine() const { return m_lines ? m_first : static_cast<std::size_t>(-1); }

    void draw(GraphicsContext& context, const Rect& rect) override
    {
        // Shifted up by the top of its first line, so that line starts at 0 in the block's own
        // coordinates.
        if (m_lines)
            m_lines->drawLines(context, m_first, m_end, {0, -m_lines->lineTop(m_first)}, m_color);
    }

private:
    std::shared_ptr<const TextLines> m_lines;
    std::size_t m_first = 0;
    std::size_t m_end = 0;
    ZEQColor m_color;
};

} // namespace detail

namespace {

// Lines drawn by one block, and how far beyond the visible area blocks are kept ready.
constexpr std::size_t kTextViewLinesPerBlock = 24;
constexpr double kTextViewReadyMargin = 160;

} // namespace

TextView::TextView(const Rect& frame)
    : ScrollView(frame)
    , m_caret(detail::textDecorationView(detail::kCaretColor))
    , m_marked(detail::textDecorationView(detail::kCaretColor))
    , m_textContainer(View::make())
{
    m_textContainer->setUserInteractionEnabled(false);
    // The order of these calls is the stacking order: the text, then the composition mark, then
    // the caret on top. Selection views are inserted below the text container later.
    addSubview(m_textContainer);
    addSubview(m_marked);
    addSubview(m_caret);
    updateParagraphs();
}

// A view destroyed while editing never passes through resignFirstResponder, so the end of editing
// is reported here to match the call made in becomeFirstResponder.
TextView::~TextView()
{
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
    // Only a view that is being edited scrolls to its caret; the next layout pass acts on this
    // flag.
    m_revealCaret = isFirstResponder();
    updateParagraphs();
}

void TextView::updateParagraphs()
{
    // Blocks on screen hold their own reference to the old layout, so they can still draw until
    // the layout pass gives them the new one.
    m_lines.reset();
    setNeedsLayout();
}

// Builds the layout on first use after it was dropped, or when the width between the insets has
// changed, so resizing needs no extra call. The reference is good until the next rebuild or
// updateParagraphs().
const detail::TextLines& TextView::lines() const
{
    const double width = std::max(0.0, bounds().width() - m_textInset.left - m_textInset.right);
    if (!m_lines || width != m_linesWidth) {
        m_lines = std::make_shared<const detail::TextLines>(displayText(), m_font, width, true, m_alignment);
        m_linesWidth = width;
    }
    return *m_lines;
}

void TextView::setEditable(bool editable)
{
    // Turning editing off ends it through the forced way, so the delegate cannot refuse.
    m_editable = editable;
    if (!editable && isFirstResponder())
        forceResignFirstResponder();
}

// The layout is not dropped here: lines() notices a changed width by itself, and the top and
// bottom insets only move the text.
void TextView::setTextContainerInset(EdgeInsets insets)
{
    m_textInset = insets;
    setNeedsLayout();
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate)
{
    m_textDelegate = delegate;
    // The scroll view gets the same object under its base type. An expired or empty delegate locks
    // to null and so clears the one in the base as well.
    auto strong = delegate.lock();
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(std::shared_ptr<ScrollViewDelegate>(strong)));
}

void TextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    const detail::TextLines& laidOut = lines();
    const Point origin{m_textInset.left, m_textInset.top};
    // Empty text still has one line in the layout, which gives the caret its place, but adds no
    // height to the content. The content size must be set before layoutLineBlocks(), which takes
    // the container's height from it.
    const double textHeight = displayText().empty() ? 0 : laidOut.height();
    setContentSize({bounds().width(), textHeight + m_textInset.top + m_textInset.bottom});
    layoutLineBlocks();

    const bool editing = isFirstResponder();
    const TextRange selection = selectedRange();
    const Rect caret = laidOut.caretRect(displayCaret()).offsetBy(origin.x, origin.y);
    // After a full line, or after spaces that hang past the edge, the caret would lie outside the
    // view, so it is held at the right edge.
    m_caret->setFrame({std::min(caret.minX(), bounds().width() - detail::kCaretWidth), caret.minY(), detail::kCaretWidth, caret.height()});
    m_caret->setHidden(!editing || selection.length > 0);

    const auto selected = editing ? laidOut.selectionRects(selection) : std::vector<Rect>();
    // Views are added when a selection covers more lines than before and then kept; those not
    // needed are hidden below. They go under the text container so the text is drawn over the
    // highlight.
    while (m_selectionViews.size() < selected.size()) {
        auto view = detail::textDecorationView(detail::kSelectionColor);
        insertSubviewBelow(view, m_textContainer.get());
        m_selectionViews.push_back(view);
    }
    for (std::size_t i = 0; i < m_selectionViews.size(); ++i) {
        m_selectionViews[i]->setHidden(i >= selected.size());
        if (i < selected.size())
            m_selectionViews[i]->setFrame(selected[i].offsetBy(origin.x, origin.y));
    }
    const auto marked = laidOut.selectionRects(markedRangeInDisplay());
    m_marked->setHidden(marked.empty());
    // The composition is marked by a bar one point high along the bottom of its last rectangle.
    if (!marked.empty()) {
        const Rect line = marked.back().offsetBy(origin.x, origin.y);
        m_marked->setFrame({line.minX(), line.maxY() - 1, line.width(), 1});
    }
    if (m_revealCaret && editing) {
        // Cleared before scrolling, so a layout pass caused by the scroll does not scroll again.
        // Negative insets enlarge the rectangle, leaving some room around the caret.
        m_revealCaret = false;
        scrollRectToVisible(caret.insetBy(-detail::kCaretWidth, -m_textInset.top / 2), false);
    }
}

void TextView::layoutLineBlocks()
{
    const double width = std::max(0.0, bounds().width() - m_textInset.left - m_textInset.right);
    m_textContainer->setFrame(
        {m_textInset.left, m_textInset.top, width, std::max(0.0, contentSize().height - m_textInset.top - m_textInset.bottom)});
    // The blocks that reach into the visible area and a margin around it.
    const auto& laidOut = lines();
    // The visible area is in scrolled content coordinates, so the top inset is taken off to
    // compare it with the layout's line tops.
    const auto [firstLine, endLine] = laidOut.linesBetween(bounds().minY() - m_textInset.top - kTextViewReadyMargin,
                                                           bounds().maxY() - m_textInset.top + kTextViewReadyMargin);
    std::vector<std::size_t> wanted;
    if (!displayText().empty() && firstLine < endLine)
        for (std::size_t block = firstLine / kTextViewLinesPerBlock; block <= (endLine - 1) / kTextViewLinesPerBlock; ++block)
            wanted.push_back(block * kTextViewLinesPerBlock);
    // A block that shows a wanted band of this layout keeps it; the others are given the rest.
    std::vector<std::shared_ptr<detail::TextViewLineBlock>> free;
    std::vector<std::size_t> missing;
    for (auto& block : m_blocks) {
        // Only the first line is compared, so a block with an earlier layout keeps its band too;
        // show() then sees the different layout and redraws it.
        const bool keeps = block->firstLine() != static_cast<std::size_t>(-1)
                           && std::find(wanted.begin(), wanted.end(), block->firstLine()) != wanted.end();
        if (!keeps)
            free.push_back(block);
    }
    for (std::size_t first : wanted) {
        auto keeper = std::find_if(m_blocks.begin(), m_blocks.end(), [&](const auto& block) { return block->firstLine() == first; });
        std::shared_ptr<detail::TextViewLineBlock> block;
        if (keeper != m_blocks.end() && std::find(free.begin(), free.end(), *keeper) == free.end()) {
            block = *keeper;
        } else if (!free.empty()) {
            // If blocks show 0, 24 and 48 and scrolling asks for 24, 48 and 72, the block at 0 is
            // moved to 72 and the other two are not redrawn.
            block = free.back();
            free.pop_back();
        } else {
            block = std::make_shared<detail::TextViewLineBlock>();
            m_textContainer->addSubview(block);
            m_blocks.push_back(block);
        }
        // m_lines is set because lines() was called above. The last band may be short: with 50
        // lines, the one starting at 48 ends at 50.
        block->show(m_lines, first, std::min(first + kTextViewLinesPerBlock, laidOut.lineCount()), m_textColor, width);
    }
    // Blocks left over stay in m_blocks and are reused when more bands are wanted again.
    for (auto& block : free)
        block->release();
}

// This is the frame from the last layout pass, so it does not show changes that still wait for
// one.
Rect TextView::caretRect() const
{
    return m_caret->frame();
}

std::size_t TextView::positionOnAdjacentLine(std::size_t position, int direction) const
{
    const detail::TextLines& laidOut = lines();
    return laidOut.positionOnAdjacentLine(position, direction, laidOut.caretRect(position).minX());
}

TextRange TextView::lineRange(std::size_t position) const
{
    return lines().lineRange(position);
}

std::size_t TextView::positionAt(const Touch& touch) const
{
    const Point point = touch.locationInView(this);
    return lines().positionAt({point.x - m_textInset.left, point.y - m_textInset.top});
}

bool TextView::canBecomeFirstResponder() const
{
    return m_editable && window() != nullptr;
}

bool TextView::becomeFirstResponder()
{
    // A view already being edited answers at once, so the delegate is not asked or told a second
    // time.
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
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
    // A forced end skips this question, but the delegate is still told afterwards.
    if (!m_forcing && listener && !listener->textViewShouldEndEditing(*this))
        return false;
    ScrollView::resignFirstResponder();
    // Panning was switched off for editing; it returns to the scroll setting and not simply to
    // true, so a view with scrolling disabled stays that way.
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
    // Set only around this one call, so later attempts to end editing ask the delegate again.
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
    // Handled here only if editing was already under way; the click that starts editing is handled
    // in touchesEnded().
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
    // Passes true where touchesBegan() passes the shift state, so a drag acts like a click with
    // shift held, and always counts as a single tap.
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
    // Read before becomeFirstResponder() changes it, to tell the click that starts editing from
    // one already handled in touchesBegan().
    const bool wasEditing = isFirstResponder();
    if (becomeFirstResponder() && !wasEditing && !touches.empty()) {
        // Starting to edit has asked for a layout that may scroll to the old caret; it runs first,
        // so that scroll is done before the click sets the new position.
        layoutIfNeeded();
        clickAtPosition(positionAt(touches.front()), false, 1);
    }
}

bool TextView::keyPressed(const KeyEvent& event)
{
    if (!isFirstResponder())
        return ScrollView::keyPressed(event);
    // Handling a key can reach delegate code that drops the last outside reference to this view,
    // so one is held until the call returns.
    auto keep = shared_from_this();
    return handleTextKey(event);
}

} // namespace ui
