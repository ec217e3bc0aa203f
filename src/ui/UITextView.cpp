#include "UITextView.h"

#include "UIKeyboard.h"
#include "UILabel.h"
#include "UIWindow.h"

#include <algorithm>

namespace ui {

TextView::TextView(const Rect& frame)
    : ScrollView(frame)
{
    updateParagraphs();
}

TextView::~TextView()
{
    if (isFirstResponder())
        detail::textInputEndedEditing();
}

void TextView::setText(std::string text)
{
    m_text = std::move(text);
    updateParagraphs();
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

void TextView::updateParagraphs()
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = m_text.find('\n', start);
        parts.push_back(m_text.substr(start, end == std::string::npos ? std::string::npos : end - start));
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
        addSubview(label);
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

void TextView::setEditable(bool editable)
{
    m_editable = editable;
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
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(std::shared_ptr<ScrollViewDelegate>(strong)));
}

void TextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    const double width = std::max(0.0, bounds().width() - m_textInset.left - m_textInset.right);
    // Each paragraph is exactly as tall as its wrapped lines (an empty one a line), so the text
    // starts at the top.
    double y = m_textInset.top;
    for (const auto& paragraph : m_paragraphs) {
        const double height = std::max(m_font.lineHeight(), m_font.sizeOfText(paragraph->text(), width).height);
        paragraph->setFrame({m_textInset.left, y, width, height});
        y += height;
    }
    const double textHeight = m_text.empty() ? 0 : y - m_textInset.top;
    setContentSize({bounds().width(), textHeight + m_textInset.top + m_textInset.bottom});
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
    auto listener = delegate();
    if (listener && !listener->textViewShouldBeginEditing(*this))
        return false;
    if (!ScrollView::becomeFirstResponder())
        return false;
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
    if (!m_forcing && listener && !listener->textViewShouldEndEditing(*this))
        return false;
    ScrollView::resignFirstResponder();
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

void TextView::touchesBegan(const std::vector<Touch>& touches)
{
    // An editable text view keeps its clicks; a read-only one passes them on.
    if (!m_editable)
        ScrollView::touchesBegan(touches);
}

void TextView::touchesEnded(const std::vector<Touch>& touches)
{
    if (m_editable)
        becomeFirstResponder();
    else
        ScrollView::touchesEnded(touches);
}

bool TextView::keyPressed(const KeyEvent& event)
{
    if (!isFirstResponder())
        return ScrollView::keyPressed(event);
    auto keep = shared_from_this();
    auto edit = editForKey(m_text, event, true);
    if (!edit)
        return false;
    auto listener = delegate();
    if (listener && !listener->textViewShouldChangeTextInRange(*this, edit->first, edit->second))
        return true;
    setText(replacingCharacters(m_text, edit->first, edit->second));
    if (listener)
        listener->textViewDidChange(*this);
    return true;
}

} // namespace ui
