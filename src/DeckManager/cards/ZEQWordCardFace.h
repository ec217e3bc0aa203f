#pragma once

#include "ZEQColor.h"
#include "ZEQImage.h"

#include <string>

// The picture of a card that has a word and no picture file of its own (the words of a Da Rud word
// list arrive at run time, while the faces of our word decks are drawn when the game is built).
// It has the look of those faces: paper with a band of the deck's colour at the top and the
// bottom, a thin frame inside, and the word in the middle in a dark shade of the deck's colour,
// inside the part that every place showing a card keeps when it crops the picture to its shape.
namespace ZEQWordCardFace {

struct Colors {
    ZEQColor band = ZEQColor::fromRGBA255(150, 150, 150);
    ZEQColor frame = ZEQColor::fromRGBA255(214, 212, 206);
    ZEQColor ink = ZEQColor::fromRGBA255(40, 40, 40);
};

// The deck's colours as its back shows them: the colour near the back's top for the bands, the one
// near its bottom taken most of the way to black for the word. A null back gives greys.
Colors colorsFromBack(const ZEQImage& back);

// The face, 640 x 640 pixels, or 1136 x 640 for a deck of wide cards.
ZEQImage draw(const std::string& word, const Colors& colors, bool wide);

} // namespace ZEQWordCardFace
