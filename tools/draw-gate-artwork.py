#!/usr/bin/env python3
"""Draws the artwork of the shortcut overlay and of the parental gate into the resources folder.

    draw-gate-artwork.py <resources folder>

Writes "<name>.png" at 1 pixel per point and "<name>@2x.png" at 2: the overlay's intro-movie card,
the gate's three question pictures (one object each, without any word that would name it), the
right and wrong answer marks, the banner of the link-out reason and its icon. Sizes are in points
and match the places the screens give them.
"""

import os
import sys

from PIL import ImageFont

from artwork_scales import write_at_both_scales

BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

CREAM = (250, 238, 208)
BOX = (150, 34, 30)
BOX_DARK = (110, 24, 22)
INK = (80, 30, 24)
GOLD = (244, 196, 72)
SKY = (86, 156, 214)
LEAF = (70, 150, 70)


def font(size):
    return ImageFont.truetype(BOLD, max(1, int(round(size))))


def centred_text(d, centre, text, size, fill):
    f = font(size)
    left, top, right, bottom = d.textbbox((0, 0), text, font=f)
    d.text((centre[0] - (right - left) / 2 - left, centre[1] - (bottom - top) / 2 - top), text, font=f, fill=fill)


def intro_movie_card(d, s, w=206, h=121):
    """A cream card with a film strip and a play triangle: the intro movie's shortcut."""
    d.rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=10 * s, fill=CREAM + (255,), outline=BOX + (255,), width=3 * s)
    strip = [18 * s, 16 * s, (w - 18) * s, 78 * s]
    d.rectangle(strip, fill=(40, 40, 48, 255))
    for x in range(24, w - 24, 14):
        d.rectangle([x * s, 19 * s, (x + 7) * s, 24 * s], fill=CREAM + (255,))
        d.rectangle([x * s, 70 * s, (x + 7) * s, 75 * s], fill=CREAM + (255,))
    cx, cy = w / 2, 47
    d.polygon([((cx - 12) * s, (cy - 15) * s), ((cx - 12) * s, (cy + 15) * s), ((cx + 16) * s, cy * s)], fill=GOLD + (255,))
    centred_text(d, (w * s / 2, 99 * s), "Watch the intro", 15 * s, INK + (255,))


def quibam(d, s, w=140, h=140):
    """A globe: a blue ball with green land on a stand, held by a half ring."""
    d.arc([22 * s, 14 * s, 118 * s, 110 * s], start=100, end=260, fill=INK + (255,), width=4 * s)
    d.ellipse([30 * s, 22 * s, 110 * s, 102 * s], fill=SKY + (255,), outline=INK + (255,), width=3 * s)
    for blob in ([44, 34, 72, 60], [52, 52, 70, 86], [78, 40, 100, 62], [84, 66, 98, 84]):
        d.ellipse([v * s for v in blob], fill=LEAF + (255,))
    d.ellipse([30 * s, 22 * s, 110 * s, 102 * s], outline=INK + (255,), width=3 * s)
    d.rectangle([64 * s, 104 * s, 76 * s, 118 * s], fill=INK + (255,))
    d.rectangle([44 * s, 116 * s, 96 * s, 124 * s], fill=INK + (255,))


def yuq(d, s, w=140, h=140):
    """A tall object: a green crown over a thin trunk."""
    d.rectangle([64 * s, 60 * s, 76 * s, 126 * s], fill=(120, 76, 40, 255))
    for box in ([30, 14, 110, 70], [20, 40, 70, 86], [70, 40, 120, 86]):
        d.ellipse([v * s for v in box], fill=LEAF + (255,), outline=(40, 90, 40, 255), width=2 * s)
    d.rectangle([40 * s, 124 * s, 100 * s, 128 * s], fill=(120, 76, 40, 255))


def tarlo(d, s, w=140, h=140):
    """A boxy object on two wheels with a window."""
    d.rounded_rectangle([16 * s, 46 * s, 124 * s, 100 * s], radius=8 * s, fill=SKY + (255,), outline=INK + (255,), width=3 * s)
    d.rectangle([30 * s, 56 * s, 64 * s, 78 * s], fill=(230, 240, 250, 255), outline=INK + (255,), width=2 * s)
    d.rectangle([76 * s, 56 * s, 110 * s, 78 * s], fill=(230, 240, 250, 255), outline=INK + (255,), width=2 * s)
    for cx in (40, 100):
        d.ellipse([(cx - 14) * s, 90 * s, (cx + 14) * s, 118 * s], fill=(40, 40, 48, 255))
        d.ellipse([(cx - 5) * s, 99 * s, (cx + 5) * s, 109 * s], fill=(200, 200, 200, 255))


def correct(d, s, w=140, h=140):
    """A white tick."""
    d.line([(34 * s, 72 * s), (60 * s, 98 * s), (108 * s, 42 * s)], fill=(255, 255, 255, 255), width=14 * s, joint="curve")


def wrong(d, s, w=140, h=140):
    """A white cross."""
    d.line([(40 * s, 40 * s), (100 * s, 100 * s)], fill=(255, 255, 255, 255), width=14 * s)
    d.line([(100 * s, 40 * s), (40 * s, 100 * s)], fill=(255, 255, 255, 255), width=14 * s)


def linkout_banner(d, s, w=180, h=40):
    """The reason of the gate: a page outside the game."""
    centred_text(d, (w * s / 2, 13 * s), "Grown-ups only", 15 * s, (255, 255, 255, 255))
    centred_text(d, (w * s / 2, 31 * s), "This opens a web page", 11 * s, GOLD + (255,))


def icon(d, s, w=40, h=40):
    """A padlock."""
    d.arc([11 * s, 4 * s, 29 * s, 24 * s], 180, 360, fill=GOLD + (255,), width=4 * s)
    d.line([(11 * s, 14 * s), (11 * s, 20 * s)], fill=GOLD + (255,), width=4 * s)
    d.line([(29 * s, 14 * s), (29 * s, 20 * s)], fill=GOLD + (255,), width=4 * s)
    d.rounded_rectangle([6 * s, 18 * s, 34 * s, 37 * s], radius=4 * s, fill=GOLD + (255,))
    d.ellipse([17 * s, 23 * s, 23 * s, 29 * s], fill=BOX_DARK + (255,))
    d.rectangle([19 * s, 27 * s, 21 * s, 33 * s], fill=BOX_DARK + (255,))


ARTWORK = {
    "IntroMovieCard": ((206, 121), intro_movie_card),
    "parental-gate-quibam": ((140, 140), quibam),
    "parental-gate-yuq": ((140, 140), yuq),
    "parental-gate-tarlo": ((140, 140), tarlo),
    "parental-gate-correct": ((140, 140), correct),
    "parental-gate-wrong": ((140, 140), wrong),
    "parental-gate-linkout": ((180, 40), linkout_banner),
    "parental-gate-icon": ((40, 40), icon),
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write_at_both_scales(sys.argv[1], ARTWORK, supersampling=4)


if __name__ == "__main__":
    main()
