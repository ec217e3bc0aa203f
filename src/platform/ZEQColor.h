#pragma once

// A colour as red, green, blue and alpha components between 0 and 1.
struct ZEQColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};
