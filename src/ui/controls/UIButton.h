/*
 * Declares a button whose look is a function of its state bits: four tables hold the values and
 * three subviews show the ones in force. The views are refreshed from the tables on each setter
 * call for a table and on each state change, so the tables are the lasting source of title, colour
 * and images.
 */
#pragma once

#include "UIControl.h"
#include "UIImageView.h"
#include "UILabel.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ui {

// A control with a title, an image and a background image per state. A state without a value of
// its own shows the normal state's.
class Button : public Control {
public:
    explicit Button(const Rect& frame = {});

    void setTitle(std::optional<std::string> title, unsigned state = ControlStateNormal);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<ZEQColor> color, unsigned state = ControlStateNormal);
    std::optional<ZEQColor> titleColorForState(unsigned state) const;
    void setImage(ZEQImage image, unsigned state = ControlStateNormal);
    ZEQImage imageForState(unsigned state) const;
    void setBackgroundImage(ZEQImage image, unsigned state = ControlStateNormal);
    ZEQImage backgroundImageForState(unsigned state) const;

    // The current values are looked up on each call rather than cached, so they follow the state
    // at once.
    std::string currentTitle() const { return titleForState(state()).value_or(""); }
    ZEQImage currentImage() const { return imageForState(state()); }

    // Text and text colour set directly on this label are overwritten by the next update(); use
    // setTitle() and setTitleColor() for those. The font is set once in the constructor and then
    // left alone, so it can be changed here.
    Label& titleLabel() const { return *m_titleLabel; }
    ImageView& imageView() const { return *m_imageView; }
    EdgeInsets contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(EdgeInsets insets);
    EdgeInsets titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(EdgeInsets insets);
    EdgeInsets imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(EdgeInsets insets);
    // Whether the image darkens while the button is pressed (on by default).
    bool adjustsImageWhenHighlighted() const { return m_adjustsImage; }
    // Takes effect the next time update() runs, not on a button that is already pressed.
    void setAdjustsImageWhenHighlighted(bool adjusts) { m_adjustsImage = adjusts; }

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;

protected:
    void stateDidChange() override;

private:
    // Defined in the .cpp file, where its callers are. An empty result means that neither the
    // state nor its fallbacks have an entry.
    template <typename T>
    static std::optional<T> lookup(const std::map<unsigned, T>& table, unsigned state);
    void update();

    // The keys are whole combinations of ControlState bits, not single bits.
    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, ZEQColor> m_titleColors;
    std::map<unsigned, ZEQImage> m_images;
    std::map<unsigned, ZEQImage> m_backgroundImages;
    std::shared_ptr<ImageView> m_backgroundView;
    std::shared_ptr<ImageView> m_imageView;
    std::shared_ptr<Label> m_titleLabel;
    EdgeInsets m_contentInsets;
    EdgeInsets m_titleInsets;
    EdgeInsets m_imageInsets;
    bool m_adjustsImage = true;
};

} // namespace ui
