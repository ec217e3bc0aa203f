#pragma once

#include "UIFont.h"
#include "UIGraphicsContext.h"
#include "UIScrollView.h"
#include "UITextInput.h"

#include <memory>
#include <string>

namespace ui {

class TextView;
namespace detail {
class TextLines;
class TextViewLineBlock;
}

// What a text view asks and tells its delegate. Every operation is optional.
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView& textView) { return true; }
    virtual void textViewDidBeginEditing(TextView& textView) {}
    virtual bool textViewShouldEndEditing(TextView& textView) { return true; }
    virtual void textViewDidEndEditing(TextView& textView) {}
    virtual bool textViewShouldChangeTextInRange(TextView& textView, TextRange range, const std::string& replacement) { return true; }
    virtual void textViewDidChange(TextView& textView) {}
};

// Text of several lines from the top (line feeds start new lines), scrolling when it is taller
// than the view. An editable text view becomes first responder on a click, which places the
// caret; keys, clicks (Shift extends the selection, two clicks select a word, a drag selects
// while editing, when the wheel scrolls), the clipboard and input methods edit it (see `TextInput`), the return key starting a new line, and it scrolls to
// keep the caret in view. Changes made by code are not reported to the delegate.
class TextView : public ScrollView, public TextInput {
public:
    explicit TextView(const Rect& frame = {});
    ~TextView() override;

    // The text set by code; the caret goes to its end.
    void setText(std::string text);
    const Font& font() const;
    void setFont(const Font& font);
    ZEQColor textColor() const;
    void setTextColor(ZEQColor color);
    TextAlignment textAlignment() const;
    void setTextAlignment(TextAlignment alignment);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    EdgeInsets textContainerInset() const { return m_textInset; }
    void setTextContainerInset(EdgeInsets insets);
    bool isEditing() const { return isFirstResponder(); }

    std::shared_ptr<TextViewDelegate> delegate() const { return m_textDelegate.lock(); }
    // Held weakly; it is the scroll view's delegate too.
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate);

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool forceResignFirstResponder();
    bool keyPressed(const KeyEvent& event) override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void layoutSubviews() override;
    Rect caretRect() const override;

protected:
    bool isMultiline() const override { return true; }
    bool textInputShouldChange(TextRange range, const std::string& replacement) override;
    void textInputDidChange() override;
    void textInputNeedsDisplay() override;
    std::size_t positionOnAdjacentLine(std::size_t position, int direction) const override;
    TextRange lineRange(std::size_t position) const override;

private:
    void updateParagraphs();
    void layoutLineBlocks();
    // The shown text laid out in the text area (made again when the text or the width changed).
    const detail::TextLines& lines() const;
    std::size_t positionAt(const Touch& touch) const;

    std::shared_ptr<View> m_caret;
    std::shared_ptr<View> m_marked;
    std::vector<std::shared_ptr<View>> m_selectionViews;
    // Shared with the blocks that draw it, which may draw after the text changed.
    mutable std::shared_ptr<const detail::TextLines> m_lines;
    mutable double m_linesWidth = -1;
    bool m_revealCaret = false;
    bool m_clickStarted = false;
    // The text is drawn by blocks of lines, only those near the visible area, in a view that is
    // as tall as the text: a long text costs a few blocks, not a picture of all its lines.
    std::shared_ptr<View> m_textContainer;
    std::vector<std::shared_ptr<detail::TextViewLineBlock>> m_blocks;
    Font m_font = Font::systemFont(17);
    ZEQColor m_textColor = ZEQColor::black();
    TextAlignment m_alignment = TextAlignment::Left;
    std::weak_ptr<TextViewDelegate> m_textDelegate;
    EdgeInsets m_textInset{8, 4, 8, 4};
    bool m_editable = true;
    bool m_selectable = true;
    bool m_forcing = false;
};

} // namespace ui
