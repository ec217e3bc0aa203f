#pragma once

#include "UIControl.h"
#include "UIFont.h"
#include "UIGraphicsContext.h"
#include "UITextInput.h"

#include <memory>
#include <string>

namespace ui {

class Label;
class TextField;

// What a text field asks and tells its delegate. Every operation is optional.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& textField) { return true; }
    virtual void textFieldDidBeginEditing(TextField& textField) {}
    virtual bool textFieldShouldEndEditing(TextField& textField) { return true; }
    virtual void textFieldDidEndEditing(TextField& textField) {}
    // Whether the typed change (the range replaced by the text) may happen.
    virtual bool textFieldShouldChangeCharactersInRange(TextField& textField, TextRange range, const std::string& replacement)
    {
        return true;
    }
    // The return key; the answer is the delegate's to use (ending the editing is up to it).
    virtual bool textFieldShouldReturn(TextField& textField) { return true; }
};

// One line of editable text. A click makes it first responder (and brings the keyboard notices)
// and places the caret; keys, the mouse, the clipboard and input methods edit the text (see
// `TextInput`), each change asked of the delegate first; the return key goes to the delegate.
// While editing, a text wider than the field scrolls to keep the caret in view; otherwise its
// end is cut with an ellipsis. A field may instead wrap its text over a few lines, and may set it
// smaller, down to a least size, so that it shows whole.
class TextField : public Control, public TextInput {
public:
    explicit TextField(const Rect& frame = {});
    ~TextField() override;

    // The text set by code; the caret goes to its end and the delegate is not asked.
    void setText(std::string text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder);
    const Font& font() const;
    void setFont(const Font& font);
    ZEQColor textColor() const { return m_textColor; }
    void setTextColor(ZEQColor color);
    TextAlignment textAlignment() const;
    void setTextAlignment(TextAlignment alignment);
    // The lines the text may take (1 by default). With more, it breaks between words, the lines
    // centred in the field, and never scrolls.
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    // The text is drawn in the largest size from `font()` down to the minimum at which it shows
    // whole, typed or not; below the minimum it is cut as usual.
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSize; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double pointSize);
    // The font the text is drawn in now (`font()` unless it was set smaller to fit).
    const Font& drawnFont() const;
    // The text (or the placeholder) as laid out now shows whole: no ellipsis, no line left out
    // and nothing slid out of view.
    bool showsWholeText();
    bool isEditing() const { return m_editing; }

    std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }
    // Held weakly.
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { m_delegate = std::move(delegate); }

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // Gives up first responder without asking the delegate (`endEditing` with force).
    bool forceResignFirstResponder();
    bool keyPressed(const KeyEvent& event) override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void layoutSubviews() override;
    Rect caretRect() const override;

protected:
    bool isMultiline() const override { return false; }
    bool textInputShouldChange(TextRange range, const std::string& replacement) override;
    void textInputNeedsDisplay() override;

private:
    void updateLabel();
    std::size_t positionAt(const Touch& touch);
    Rect textArea() const;
    // The text as it is drawn: the typed text, or the placeholder when there is none.
    std::string drawnText() const;
    bool textFits(const std::string& text, const Font& font, const Rect& area) const;
    void fitFont(const Rect& area);
    void layoutWrappedLines(const Rect& area);

    std::string m_placeholder;
    Font m_font;
    int m_numberOfLines = 1;
    bool m_adjustsFontSize = false;
    double m_minimumFontSize = 0;
    // Where the wrapped lines' block starts in the text area.
    double m_wrappedTop = 0;
    ZEQColor m_textColor = ZEQColor::black();
    // The text's area: the label slides inside it to keep the caret in view.
    std::shared_ptr<View> m_clip;
    std::shared_ptr<View> m_selection;
    std::shared_ptr<Label> m_label;
    std::shared_ptr<View> m_marked;
    std::shared_ptr<View> m_caret;
    double m_scrollX = 0;
    bool m_dragSelecting = false;
    std::weak_ptr<TextFieldDelegate> m_delegate;
    bool m_editing = false;
    bool m_forcing = false;
};

} // namespace ui
