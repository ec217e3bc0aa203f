#pragma once

#include "UIBezierPath.h"
#include "UIView.h"
#include "ZEQColor.h"
#include "ZEQImage.h"

#include <optional>
#include <string>
#include <variant>

// View helpers: removing every subview, the layer's look as view properties (also settable by
// key, as interface files and the recording's card overlay set them), and a snapshot of a view.
namespace UIView {

// Removes the last subview again and again until there is none.
void removeAllSubviews(ui::View& view);

double cornerRadius(const ui::View& view);
void setCornerRadius(ui::View& view, double radius);
double borderWidth(const ui::View& view);
void setBorderWidth(ui::View& view, double width);
ZEQColor borderColor(const ui::View& view);
void setBorderColor(ui::View& view, ZEQColor color);
ZEQColor shadowColor(const ui::View& view);
void setShadowColor(ui::View& view, ZEQColor color);
double shadowOpacity(const ui::View& view);
void setShadowOpacity(ui::View& view, double opacity);
ui::Size shadowOffset(const ui::View& view);
void setShadowOffset(ui::View& view, ui::Size offset);
double shadowRadius(const ui::View& view);
void setShadowRadius(ui::View& view, double radius);
std::optional<ui::BezierPath> shadowPath(const ui::View& view);
void setShadowPath(ui::View& view, std::optional<ui::BezierPath> path);

// The eight properties by key ("cornerRadius", "borderWidth", "borderColor", "shadowColor",
// "shadowOpacity", "shadowOffset", "shadowRadius", "shadowPath").
using KeyValue = std::variant<double, ZEQColor, ui::Size, ui::BezierPath>;
// False for an unknown key or a value of the wrong kind.
bool setValueForKey(ui::View& view, const std::string& key, const KeyValue& value);
std::optional<KeyValue> valueForKey(const ui::View& view, const std::string& key);

// The view's hierarchy drawn into an image of its bounds' size, opaque or not, at the scale
// (0: the screen's); with `afterScreenUpdates` pending layout runs first.
ZEQImage imageAfterScreenUpdates(ui::View& view, bool afterScreenUpdates, bool opaque, double scale = 0);

} // namespace UIView
