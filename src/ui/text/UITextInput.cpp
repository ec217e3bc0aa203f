/*
 * Keeps a UTF-8 text with its selection and input method composition, and turns keys, clicks,
 * clipboard commands and composition events into changes of them. Positions count code points;
 * they are converted to byte offsets to cut the string and to UTF-16 indexes for Qt's boundary
 * search. User edits pass through `replace`, which asks the owner, changes the text, puts the
 * caret after the new part and then notifies. Text set by code takes `replaceAllText` instead,
 * which asks nobody. A composition stays outside the text until it is committed and is merged in
 * only for display.
 */
#include "UITextInput.h"

#include "UIPasteboard.h"
#include "UITextField.h"
#include "UITextView.h"
#include "UIView.h"
#include "private/UIInternal.h"
#include "private/UITextLayout.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace ui {

namespace {

bool isContinuationByte(unsigned char byte)
{
    // UTF-8 continuation bytes have the form 10xxxxxx. "é" is C3 A9: C3 starts the character and
    // A9 continues it, so it counts once.
    return (byte & 0xC0) == 0x80;
}

// The byte offset of a character position (the end for positions beyond it).
std::size_t byteOffset(const std::string& text, std::size_t characters)
{
    std::size_t offset = 0;
    while (offset < text.size() && characters > 0) {
        // One lead byte is passed, then the continuation bytes after it, so the result never
        // splits a character. In "aéb" two characters end at byte 3.
        ++offset;
        while (offset < text.size() && isContinuationByte(static_cast<unsigned char>(text[offset])))
            ++offset;
        --characters;
    }
    return offset;
}

// Typed or pasted text without control characters; line breaks become line feeds in a text of
// several lines and spaces in a single line.
std::string cleanedInput(const std::string& text, bool multiline)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // A carriage return with its line feed is one break: "a\r\nb" gives "a b" in a single
            // line, not two spaces.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            result += multiline ? '\n' : ' ';
        } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
            // The test above works on the unsigned value, because with a signed `char` the bytes
            // of non-ASCII letters would be negative and get dropped. Tabs are below 0x20 and are
            // left out too.
            result += c;
        }
    }
    return result;
}

std::size_t boundary(const std::string& text, std::size_t position, bool forward)
{
    const QString s = QString::fromStdString(text);
    // Graphemes can span several code points: for "e", a combining accent and "x", going forward
    // from 0 gives 2.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.setPosition(detail::utf16Index(s, position));
    const qsizetype index = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
    // Qt answers -1 when there is no further boundary, which becomes the end of the text in that
    // direction.
    if (index < 0)
        return forward ? characterCount(text) : 0;
    return detail::positionOfUtf16Index(s, static_cast<int>(index));
}

} // namespace

std::size_t characterCount(const std::string& text)
{
    std::size_t count = 0;
    for (unsigned char byte : text)
        count += !isContinuationByte(byte);
    return count;
}

std::string replacingCharacters(const std::string& text, TextRange range, const std::string& replacement)
{
    std::size_t start = byteOffset(text, range.location);
    // The length is counted from `start` on, so both ends clip to the text. Replacing {1, 1} in
    // "aéb" cuts bytes 1 to 3 and keeps the "b".
    std::size_t end = start + byteOffset(text.substr(start), range.length);
    return text.substr(0, start) + replacement + text.substr(end);
}

std::string substring(const std::string& text, TextRange range)
{
    std::size_t start = byteOffset(text, range.location);
    return text.substr(start, byteOffset(text.substr(start), range.length));
}

std::size_t previousCharacterBoundary(const std::string& text, std::size_t position)
{
    return position == 0 ? 0 : boundary(text, position, false);
}

std::size_t nextCharacterBoundary(const std::string& text, std::size_t position)
{
    return position >= characterCount(text) ? characterCount(text) : boundary(text, position, true);
}

TextRange wordRange(const std::string& text, std::size_t position)
{
    const QString s = QString::fromStdString(text);
    const int index = detail::utf16Index(s, position);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, s);
    finder.setPosition(index);
    qsizetype start = index;
    qsizetype end = index;
    // In "Hi you", position 0 starts a word and takes the one after it, position 2 ends a word and
    // takes the one before it, and position 1 lies inside and searches both ways; all three give
    // {0, 2}. Where one word ends and another starts, the later one wins because this case is
    // tested first.
    if (finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
        end = finder.toNextBoundary();
    } else if (finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem)) {
        start = finder.toPreviousBoundary();
    } else if (!finder.isAtBoundary()) {
        start = finder.toPreviousBoundary();
        finder.setPosition(index);
        end = finder.toNextBoundary();
    }
    // A search that ran off the text leaves a negative index, and the answer is then an empty
    // range at the position.
    if (start < 0 || end < start)
        return {position, 0};
    const std::size_t first = detail::positionOfUtf16Index(s, static_cast<int>(start));
    return {first, detail::positionOfUtf16Index(s, static_cast<int>(end)) - first};
}

TextRange TextInput::selectedRange() const
{
    // The caret may stand before the anchor after selecting backwards: anchor 5 and caret 2 give
    // {2, 3}.
    return {std::min(m_anchor, m_caret), std::max(m_anchor, m_caret) - std::min(m_anchor, m_caret)};
}

void TextInput::setSelectedRange(TextRange range)
{
    const std::size_t length = characterCount(m_text);
    // Each end is clipped by itself: {3, 10} in a text of 5 characters selects {3, 2}.
    m_anchor = std::min(range.location, length);
    m_caret = std::min(range.end(), length);
    textInputNeedsDisplay();
}

void TextInput::replaceAllText(std::string text)
{
    m_text = std::move(text);
    // Counted after the new text is in place, since the old positions mean nothing in it. The
    // composition goes too, as it belonged to the old caret.
    m_anchor = m_caret = characterCount(m_text);
    m_markedText.clear();
    m_markedCaret = 0;
    textInputNeedsDisplay();
}

std::string TextInput::displayText() const
{
    // The composition is inserted into a copy: "ab" with the caret at 1 and "x" being composed
    // shows "axb", while `m_text` stays "ab".
    return m_markedText.empty() ? m_text : replacingCharacters(m_text, {m_caret, 0}, m_markedText);
}

TextRange TextInput::markedRangeInDisplay() const
{
    return {m_caret, characterCount(m_markedText)};
}

std::size_t TextInput::positionOnAdjacentLine(std::size_t, int direction) const
{
    return direction < 0 ? 0 : characterCount(m_text);
}

TextRange TextInput::lineRange(std::size_t) const
{
    return {0, characterCount(m_text)};
}

void TextInput::moveCaret(std::size_t position, bool extend)
{
    // Without `extend` the anchor follows the caret and the selection collapses; with it the
    // anchor stays and the selection stretches.
    m_caret = std::min(position, characterCount(m_text));
    if (!extend)
        m_anchor = m_caret;
    textInputNeedsDisplay();
}

bool TextInput::replace(TextRange range, const std::string& replacement)
{
    // Asked before anything changes, so a refusal leaves text, selection and caret as they were.
    if (!textInputShouldChange(range, replacement))
        return false;
    m_text = replacingCharacters(m_text, range, replacement);
    // Replacing {1, 3} in "hello" with "i" gives "hio" and the caret at 2. `min` keeps the caret
    // inside the text if the range began past its end.
    m_anchor = m_caret = std::min(range.location + characterCount(replacement), characterCount(m_text));
    textInputNeedsDisplay();
    textInputDidChange();
    return true;
}

void TextInput::deleteRangeOrCharacter(bool forward)
{
    TextRange range = selectedRange();
    if (range.length == 0) {
        // A whole character as the user sees it: "e" with its accent, an emoji with its skin tone.
        const std::size_t other = forward ? nextCharacterBoundary(m_text, m_caret) : previousCharacterBoundary(m_text, m_caret);
        range = {std::min(other, m_caret), std::max(other, m_caret) - std::min(other, m_caret)};
    }
    // At the start of the text Backspace finds nothing to remove, nor does Delete at the end, and
    // the owner is not asked.
    if (range.length > 0)
        replace(range, {});
}

bool TextInput::insertText(const std::string& text)
{
    // The text is cleaned first, so the owner judges exactly what would be inserted.
    return replace(selectedRange(), cleanedInput(text, isMultiline()));
}

void TextInput::copy() const
{
    const TextRange range = selectedRange();
    if (range.length > 0)
        Pasteboard::general().setString(substring(m_text, range));
}

void TextInput::cut()
{
    const TextRange range = selectedRange();
    if (range.length == 0)
        return;
    // Copying has to come first, while the selected text is still there.
    copy();
    replace(range, {});
}

void TextInput::paste()
{
    if (auto pasted = Pasteboard::general().string(); pasted && !pasted->empty())
        insertText(*pasted);
}

void TextInput::selectAll()
{
    // The caret goes to the end, so Shift with an arrow key then adjusts the selection from that
    // side.
    m_anchor = 0;
    m_caret = characterCount(m_text);
    textInputNeedsDisplay();
}

void TextInput::clickAtPosition(std::size_t position, bool extend, int tapCount)
{
    position = std::min(position, characterCount(m_text));
    // With `extend` the tap count is ignored, so a Shift double click stretches the selection and
    // does not replace it with a word.
    if (tapCount == 2 && !extend) {
        const TextRange word = wordRange(m_text, position);
        m_anchor = word.location;
        m_caret = word.end();
        textInputNeedsDisplay();
        return;
    }
    moveCaret(position, extend);
}

bool TextInput::handleTextKey(const KeyEvent& event)
{
    const bool extend = event.modifiers & ModifierShift;
    const TextRange selection = selectedRange();
    switch (event.key) {
    case Key::Left:
        // Without Shift an arrow first collapses a selection to its side: for {2, 3} Left goes to
        // 2 and Right to 5. Otherwise the caret moves by one grapheme.
        moveCaret(selection.length > 0 && !extend ? selection.location : previousCharacterBoundary(m_text, m_caret), extend);
        return true;
    case Key::Right:
        moveCaret(selection.length > 0 && !extend ? selection.end() : nextCharacterBoundary(m_text, m_caret), extend);
        return true;
    case Key::Home:
        moveCaret(lineRange(m_caret).location, extend);
        return true;
    case Key::End:
        moveCaret(lineRange(m_caret).end(), extend);
        return true;
    case Key::Up:
    case Key::Down:
        // Answering false lets the key travel on along the responder chain.
        if (!isMultiline())
            return false;
        moveCaret(positionOnAdjacentLine(m_caret, event.key == Key::Up ? -1 : 1), extend);
        return true;
    case Key::Backspace:
    case Key::Delete:
        deleteRangeOrCharacter(event.key == Key::Delete);
        return true;
    case Key::Return:
        if (!isMultiline())
            return false;
        insertText("\n");
        return true;
    case Key::Copy:
        copy();
        return true;
    case Key::Cut:
        cut();
        return true;
    case Key::Paste:
        paste();
        return true;
    case Key::SelectAll:
        selectAll();
        return true;
    case Key::Escape:
    case Key::Tab:
        return false;
    case Key::Space:
    case Key::Other:
        break;
    }
    // Keys that carry no printable text come out empty here and are passed on as not handled.
    const std::string typed = cleanedInput(event.text, false);
    if (typed.empty())
        return false;
    insertText(typed);
    return true;
}

void TextInput::handleInputMethod(const InputMethodEdit& edit)
{
    const std::size_t length = characterCount(m_text);
    TextRange range = selectedRange();
    if (edit.replacementStart != 0 || edit.replacementLength > 0) {
        // The sum is taken in signed numbers because the start may lie before the caret. In a text
        // of 5 with the caret at 3, start -2 and length 10 give start 1 and length 4; a sum below
        // 0 is clamped to 0 and cannot wrap around.
        const long start = std::clamp<long>(static_cast<long>(m_caret) + edit.replacementStart, 0, static_cast<long>(length));
        range = {static_cast<std::size_t>(start), std::min(edit.replacementLength, length - static_cast<std::size_t>(start))};
    }
    // A selection is removed even when nothing is committed yet, so a new composition takes its
    // place. This runs before the composition is stored because it moves the caret at which the
    // composition is shown.
    if (!edit.commitString.empty() || range.length > 0)
        replace(range, cleanedInput(edit.commitString, isMultiline()));
    m_markedText = cleanedInput(edit.preeditString, false);
    m_markedCaret = std::min(edit.preeditCaret, characterCount(m_markedText));
    // If the owner refused the replacement, the selection is still there; it is collapsed because
    // a composition is shown with an empty one.
    if (!m_markedText.empty())
        m_anchor = m_caret;
    textInputNeedsDisplay();
}

bool endEditing(View& view, bool force)
{
    auto first = dynamic_cast<View*>(detail::firstResponder());
    // No first responder, one that is not a view, or one outside `view` all mean that nothing
    // inside is being edited, which counts as success.
    if (!first || !first->isDescendantOfView(&view))
        return true;
    // The ordinary way comes first even with `force`, so the delegate is asked before being
    // overruled.
    if (first->resignFirstResponder())
        return true;
    if (!force)
        return false;
    // A responder that refuses is made to give up anyway.
    if (auto field = dynamic_cast<TextField*>(first))
        return field->forceResignFirstResponder();
    if (auto textView = dynamic_cast<TextView*>(first))
        return textView->forceResignFirstResponder();
    // Other kinds of responder have no forced way out here, so their refusal stands even with
    // `force`.
    return false;
}

} // namespace ui
