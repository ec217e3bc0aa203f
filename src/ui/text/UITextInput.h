#pragma once

#include "UIGeometry.h"
#include "UIResponder.h"

#include <cstddef>
#include <string>

namespace ui {

class View;

// A stretch of a text, counted in characters (Unicode code points) of its UTF-8 form.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    std::size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

// The number of characters of a UTF-8 text.
std::size_t characterCount(const std::string& text);
// The text with the range (clipped to the text) replaced.
std::string replacingCharacters(const std::string& text, TextRange range, const std::string& replacement);
// The characters of the range (clipped to the text).
std::string substring(const std::string& text, TextRange range);

// Where the user-perceived character (grapheme cluster: a letter with its accents, an emoji with
// its modifiers) before or after a position starts or ends. Positions count characters.
std::size_t previousCharacterBoundary(const std::string& text, std::size_t position);
std::size_t nextCharacterBoundary(const std::string& text, std::size_t position);
// The word around a position (the position alone when it is in no word).
TextRange wordRange(const std::string& text, std::size_t position);

// What an input method sends while the user composes (an accent, a word of Asian script): text
// to commit, replacing `replacementLength` characters from `replacementStart` characters after
// the caret (negative: before), and the new composition (preedit) with its own caret.
struct InputMethodEdit {
    std::string commitString;
    std::string preeditString;
    std::size_t preeditCaret = 0;
    long replacementStart = 0;
    std::size_t replacementLength = 0;
};

// The editing shared by text fields and text views: the text, the selection (an anchor where it
// began and the caret that moves; an empty selection is the caret alone), the composition of an
// input method shown at the caret, and what keys, clicks, the clipboard and input methods do to
// them. Every change the user makes is asked of the owner first with its real range.
class TextInput {
public:
    virtual ~TextInput() = default;

    const std::string& text() const { return m_text; }
    TextRange selectedRange() const;
    // Clipped to the text; the caret goes to the range's end.
    void setSelectedRange(TextRange range);
    std::size_t caretPosition() const { return m_caret; }
    const std::string& markedText() const { return m_markedText; }

    // Typing, deleting, caret moves (Shift extends the selection) and the clipboard commands.
    // Answers whether the key was one of them; other keys go on along the responder chain.
    bool handleTextKey(const KeyEvent& event);
    void handleInputMethod(const InputMethodEdit& edit);
    // Replaces the selection, as typing or pasting does. Answers whether the owner let it.
    bool insertText(const std::string& text);
    void copy() const;
    void cut();
    void paste();
    void selectAll();

    // The caret's rectangle in the owning view's coordinates.
    virtual Rect caretRect() const = 0;

protected:
    // The text set by code: nobody is asked; the caret goes to its end.
    void replaceAllText(std::string text);
    // A click (or drag) at a character position: the caret goes there, or with `extend` the
    // selection stretches to it; two clicks select the word.
    void clickAtPosition(std::size_t position, bool extend, int tapCount);

    virtual bool isMultiline() const = 0;
    // Whether the user's change may happen.
    virtual bool textInputShouldChange(TextRange range, const std::string& replacement) = 0;
    // The user changed the text.
    virtual void textInputDidChange() {}
    // The text, selection or composition changed: the owner lays out and draws them again.
    virtual void textInputNeedsDisplay() = 0;
    // Line moves: the position one line up (-1) or down (+1) at the caret's horizontal place,
    // and the start and end of a position's line. A single line answers the text's ends.
    virtual std::size_t positionOnAdjacentLine(std::size_t position, int direction) const;
    virtual TextRange lineRange(std::size_t position) const;

    // The text as shown: the composition stands at the caret. The selection keeps its
    // positions in it (a composition comes only with an empty selection).
    std::string displayText() const;
    TextRange markedRangeInDisplay() const;
    std::size_t displayCaret() const { return m_caret + m_markedCaret; }

private:
    void moveCaret(std::size_t position, bool extend);
    void deleteRangeOrCharacter(bool forward);
    bool replace(TextRange range, const std::string& replacement);

    std::string m_text;
    std::size_t m_anchor = 0;
    std::size_t m_caret = 0;
    std::string m_markedText;
    std::size_t m_markedCaret = 0;
};

// Ends editing in the view: the first responder gives up its status when it is the view or lies
// inside it (unless it refuses and `force` is off). Answers whether nothing inside edits any more.
bool endEditing(View& view, bool force);

} // namespace ui
