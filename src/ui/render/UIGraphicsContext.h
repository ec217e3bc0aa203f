#pragma once

#include "UIBezierPath.h"
#include "UIFont.h"
#include "UIGeometry.h"
#include "ZEQColor.h"
#include "ZEQImage.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

enum class TextAlignment { Left, Center, Right };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };
enum class LineCap { Butt, Round, Square };

// How a text is drawn. Texts are always plain: markup in them is shown as it stands.
struct TextStyle {
    Font font;
    ZEQColor color = ZEQColor::black();
    TextAlignment alignment = TextAlignment::Left;
    int numberOfLines = 1; // 0: as many as needed
    LineBreakMode lineBreakMode = LineBreakMode::TruncateTail;
    bool strikethrough = false;
    std::optional<ZEQColor> shadowColor;
    Size shadowOffset{0, -1};
};

// The canvas a view draws its contents into, in the view's coordinates (points).
class GraphicsContext {
public:
    struct Impl;
    explicit GraphicsContext(Impl& impl);
    ~GraphicsContext();

    void save();
    void restore();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& transform);
    void setAlpha(double alpha);
    void clipToRect(const Rect& rect);
    void clipToPath(const BezierPath& path);

    void fillRect(const Rect& rect, ZEQColor color);
    void fillPath(const BezierPath& path, ZEQColor color);
    void strokePath(const BezierPath& path, ZEQColor color, double lineWidth, LineCap cap = LineCap::Butt);
    void drawImage(const ZEQImage& image, const Rect& rect);
    // Draws the text into the rectangle: lines as the style asks, vertically centred.
    void drawText(const std::string& text, const Rect& rect, const TextStyle& style);

    Impl& impl() { return m_impl; }

private:
    Impl& m_impl;
};

} // namespace ui
