#!/usr/bin/env python3
"""Draws the artwork of the custom-deck editor into the application's resources folder.

    draw-editor-artwork.py <resources folder>

Writes "<name>.png" at 1 pixel per point and "<name>@2x.png" at 2: the custom cover's ground
when the user has no cover photo yet, the frame a card shows while its thumbnail loads, the
camera icon of the cover and add-card cells, the camera's switch between its two cameras, and the
two view-finder frames the camera lays over its live picture (a card's shape and a cover's shape
cut out of a dimmed ground).
"""

import importlib.util
import os
import sys

from artwork_scales import write_at_both_scales

_spec = importlib.util.spec_from_file_location("bar_icons", os.path.join(os.path.dirname(__file__), "draw-bar-icons.py"))
bar_icons = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(bar_icons)

DIM = (0, 0, 0, 130)
CLEAR = (0, 0, 0, 0)
WHITE = (255, 255, 255, 255)


def custom_background(d, s):
    # Warm paper with a faint diagonal weave.
    w, h = 138 * s, 217 * s
    d.rectangle([0, 0, w, h], fill=(236, 226, 204, 255))
    for x in range(-h, w, 9 * s):
        d.line([(x, 0), (x + h, h)], fill=(222, 208, 180, 255), width=max(1, s))
    d.rectangle([0, 0, w - 1, h - 1], outline=(196, 178, 140, 255), width=2 * s)


def photo_frame(d, s):
    # A light frame with a soft grey inside: a photo on its way.
    d.rectangle([0, 0, 180 * s, 150 * s], fill=(235, 235, 235, 255))
    d.rectangle([8 * s, 8 * s, 172 * s, 142 * s], fill=(200, 200, 200, 255))
    d.polygon([(30 * s, 120 * s), (75 * s, 60 * s), (110 * s, 105 * s), (130 * s, 85 * s), (155 * s, 120 * s)],
              fill=(170, 170, 170, 255))


def camera_switch(d, s):
    # Two arrows chasing each other round a circle, on a dark disc so that it shows on any picture:
    # the other camera.
    w = 48 * s
    d.ellipse([0, 0, w - 1, w - 1], fill=(0, 0, 0, 110))
    box = [11 * s, 11 * s, 37 * s, 37 * s]
    width = max(2, int(3 * s))
    d.arc(box, start=200, end=330, fill=WHITE, width=width)
    d.arc(box, start=20, end=150, fill=WHITE, width=width)
    # Arrowheads at the arcs' ends (330 and 150 degrees), pointing on round the circle.
    d.polygon([(30 * s, 9 * s), (40 * s, 12 * s), (33 * s, 20 * s)], fill=WHITE)
    d.polygon([(18 * s, 39 * s), (8 * s, 36 * s), (15 * s, 28 * s)], fill=WHITE)


def view_finder(hole_w, hole_h):
    def draw(d, s):
        w, h = 320 * s, 480 * s
        d.rectangle([0, 0, w, h], fill=DIM)
        x0 = (320 - hole_w) / 2 * s
        y0 = (480 - hole_h) / 2 * s
        box = [x0, y0, x0 + hole_w * s, y0 + hole_h * s]
        d.rounded_rectangle(box, radius=10 * s, fill=CLEAR)
        d.rounded_rectangle(box, radius=10 * s, outline=WHITE, width=3 * s)
    return draw


ARTWORK = {
    "DeckCustomBackground": ((138, 217), custom_background),
    "PhotoFrame": ((180, 150), photo_frame),
    "CameraIcon": ((64, 48), lambda d, s: bar_icons.camera(d, s, 64, 48)),
    "CameraSwitchIcon": ((48, 48), camera_switch),
    # A card is as wide as it is high on the grid; a cover stands at 138 x 217.
    "CameraViewFinderCard": ((320, 480), view_finder(280, 280)),
    "CameraViewFinderCover": ((320, 480), view_finder(252, 396)),
}


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    write_at_both_scales(argv[1], ARTWORK, 4)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
