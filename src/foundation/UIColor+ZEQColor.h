#pragma once

#include "ZEQColor.h"

#include <string>

// The colour strings of the deck files: "red,green,blue[,alpha]" with components from 0 to 255.
namespace UIColor {

// Red, green and blue from the first three numbers, alpha from the fourth when there is one
// (else opaque); later numbers are ignored. Fewer than three numbers give black. A part that does
// not begin with a number reads as 0, and components are kept within 0...1.
ZEQColor colorWithZEQString(const std::string& string);

// "red,green,blue" on the 0...255 scale, rounded to whole numbers; alpha is not written.
std::string ZEQString(const ZEQColor& color);

} // namespace UIColor
