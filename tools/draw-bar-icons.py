#!/usr/bin/env python3
"""Draws the icons of the deck screen's three-button bar into the application's resources folder,
and the picture the results show for a card without one ("PhotoUnkown").

    draw-bar-icons.py <resources folder>

Writes "<name>.png" at 1 pixel per point and "<name>@2x.png" at 2: the back arrow of the left
button, the divider before the right button, the camera and trash-can icons of the right button
and the camera icon of the middle button. White shapes on a transparent ground, so that they sit
on any of the bar's colours.
"""

import sys

from artwork_scales import write_at_both_scales

WHITE = (255, 255, 255, 255)
FAINT = (255, 255, 255, 110)


def back_arrow(d, s):
    # A chevron pointing left, centred in 28 x 28 points.
    d.line([(18 * s, 6 * s), (9 * s, 14 * s), (18 * s, 22 * s)], fill=WHITE, width=int(3.5 * s), joint="curve")


def divider(d, s):
    d.rectangle([0, 0, 1 * s - 1, 44 * s - 1], fill=FAINT)


def camera(d, s, w, h):
    # A camera body with a lens and a raised viewfinder, scaled into w x h points.
    def p(x, y):
        return (x * w / 32 * s, y * h / 24 * s)

    d.rounded_rectangle([p(2, 6), p(30, 22)], radius=3 * s * w / 32, fill=WHITE)
    d.polygon([p(10, 6), p(12, 2), p(20, 2), p(22, 6)], fill=WHITE)
    cx, cy = p(16, 14)
    r = 5.5 * s * w / 32
    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(0, 0, 0, 0))
    r2 = 3.5 * s * w / 32
    d.ellipse([cx - r2, cy - r2, cx + r2, cy + r2], fill=WHITE)


def trashcan(d, s):
    def p(x, y):
        return (x * s, y * s)

    d.rectangle([p(5, 5), p(23, 7)], fill=WHITE)
    d.rectangle([p(11, 2), p(17, 5)], fill=WHITE)
    d.polygon([p(7, 9), p(21, 9), p(19.5, 26), p(8.5, 26)], fill=WHITE)
    for x in (11, 14, 17):
        d.line([p(x, 12), p(x, 23)], fill=(0, 0, 0, 0), width=max(1, int(1.2 * s)))


def unknown_photo(d, s):
    # A grey picture frame with a question mark, for a result card whose picture is missing.
    def p(x, y):
        return (x * s, y * s)

    d.rectangle([p(0, 0), p(64, 48)], fill=(150, 150, 150, 255))
    d.rectangle([p(4, 4), p(60, 44)], fill=(205, 205, 205, 255))
    d.arc([p(24, 9), p(40, 25)], start=180, end=90, fill=(120, 120, 120, 255), width=int(4 * s))
    d.line([p(32, 25), p(32, 31)], fill=(120, 120, 120, 255), width=int(4 * s))
    d.ellipse([p(30, 35), p(34, 39)], fill=(120, 120, 120, 255))


ICONS = {
    "ThreeButtonsBackArrow": ((28, 28), back_arrow),
    "ThreeButtonsDivider": ((1, 44), divider),
    "DescriptionButtonCamera": ((32, 24), lambda d, s: camera(d, s, 32, 24)),
    "DescriptionButtonTrashcan": ((28, 28), trashcan),
    "CameraButtonIcon": ((44, 33), lambda d, s: camera(d, s, 44, 33)),
    "PhotoUnkown": ((64, 48), unknown_photo),
}


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    # Drawn four times larger and reduced, for smooth edges.
    write_at_both_scales(argv[1], ICONS, 4)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
