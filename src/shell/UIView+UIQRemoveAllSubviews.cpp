/*
 * Passes a view's corner, border and shadow settings through to its layer and keeps no copy of
 * them. The access by key ends in the same typed functions, so both routes read and write the same
 * values with the same conversions. Subview removal and the snapshot stand apart from this.
 */
#include "UIView+UIQRemoveAllSubviews.h"

namespace UIView {

void removeAllSubviews(ui::View& view)
{
    // The list is asked for afresh in each round, so no iterator has to survive a removal. The
    // loop ends only because each removal shortens the list.
    while (!view.subviews().empty())
        view.subviews().back()->removeFromSuperview();
}

double cornerRadius(const ui::View& view)
{
    return view.layer().cornerRadius();
}

void setCornerRadius(ui::View& view, double radius)
{
    view.layer().setCornerRadius(radius);
}

double borderWidth(const ui::View& view)
{
    return view.layer().borderWidth();
}

void setBorderWidth(ui::View& view, double width)
{
    view.layer().setBorderWidth(width);
}

ZEQColor borderColor(const ui::View& view)
{
    return view.layer().borderColor();
}

void setBorderColor(ui::View& view, ZEQColor color)
{
    view.layer().setBorderColor(color);
}

ZEQColor shadowColor(const ui::View& view)
{
    return view.layer().shadowColor();
}

void setShadowColor(ui::View& view, ZEQColor color)
{
    view.layer().setShadowColor(color);
}

double shadowOpacity(const ui::View& view)
{
    // May differ slightly from what was set: 0.1 comes back as about 0.1000000015 after the
    // rounding to float, while 0.5 comes back exactly.
    return view.layer().shadowOpacity();
}

void setShadowOpacity(ui::View& view, double opacity)
{
    // The layer keeps its shadow's opacity in single precision.
    view.layer().setShadowOpacity(static_cast<float>(opacity));
}

ui::Size shadowOffset(const ui::View& view)
{
    return view.layer().shadowOffset();
}

void setShadowOffset(ui::View& view, ui::Size offset)
{
    view.layer().setShadowOffset(offset);
}

double shadowRadius(const ui::View& view)
{
    return view.layer().shadowRadius();
}

void setShadowRadius(ui::View& view, double radius)
{
    view.layer().setShadowRadius(radius);
}

std::optional<ui::BezierPath> shadowPath(const ui::View& view)
{
    return view.layer().shadowPath();
}

void setShadowPath(ui::View& view, std::optional<ui::BezierPath> path)
{
    // An empty optional can be passed only here, as KeyValue has no alternative for "no path".
    view.layer().setShadowPath(std::move(path));
}

bool setValueForKey(ui::View& view, const std::string& key, const KeyValue& value)
{
    // These are null when the value holds another kind, so each branch checks key and kind
    // together. The key "cornerRadius" with a Size matches no branch, reaches the last else and
    // leaves the view unchanged.
    const double* number = std::get_if<double>(&value);
    const ZEQColor* color = std::get_if<ZEQColor>(&value);
    if (key == "cornerRadius" && number)
        setCornerRadius(view, *number);
    else if (key == "borderWidth" && number)
        setBorderWidth(view, *number);
    else if (key == "borderColor" && color)
        setBorderColor(view, *color);
    else if (key == "shadowColor" && color)
        setShadowColor(view, *color);
    else if (key == "shadowOpacity" && number)
        setShadowOpacity(view, *number);
    else if (key == "shadowOffset" && std::holds_alternative<ui::Size>(value))
        setShadowOffset(view, std::get<ui::Size>(value));
    else if (key == "shadowRadius" && number)
        setShadowRadius(view, *number);
    else if (key == "shadowPath" && std::holds_alternative<ui::BezierPath>(value))
        setShadowPath(view, std::get<ui::BezierPath>(value));
    else
        return false;
    return true;
}

std::optional<KeyValue> valueForKey(const ui::View& view, const std::string& key)
{
    if (key == "cornerRadius")
        return cornerRadius(view);
    if (key == "borderWidth")
        return borderWidth(view);
    if (key == "borderColor")
        return borderColor(view);
    if (key == "shadowColor")
        return shadowColor(view);
    if (key == "shadowOpacity")
        return shadowOpacity(view);
    if (key == "shadowOffset")
        return shadowOffset(view);
    if (key == "shadowRadius")
        return shadowRadius(view);
    if (key == "shadowPath") {
        // Unwrapped because KeyValue holds a path, not an optional. A view without a path
        // therefore answers the same as an unknown key.
        if (auto path = shadowPath(view))
            return *path;
        return std::nullopt;
    }
    return std::nullopt;
}

ZEQImage imageAfterScreenUpdates(ui::View& view, bool afterScreenUpdates, bool opaque, double scale)
{
    // The order of the arguments differs from this function's own. Bool and double convert into
    // each other silently, so a mix-up would still compile.
    return view.renderImage(opaque, scale, afterScreenUpdates);
}

} // namespace UIView
