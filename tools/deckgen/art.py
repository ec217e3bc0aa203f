"""Deck artwork: covers, backs, their English overlays, the custom-deck template's artwork, the new-decks
button strip and the card backgrounds of a deck's look.

A cover or back is drawn without words; its title lives in the overlay of the language folder, which the
game lays over the cover, its thumbnail and the back. The template is the exception: the game lays the
template's overlay over the players' own covers too, so the template carries its title in the picture of its
cover and has no overlay. Its back has no title at all: the deck screen writes each custom deck's own title in
the back's title room.
"""

import math
import random

from PIL import ImageDraw

from . import pictures
from .draw import (Canvas, draw_text_block, ellipse, lens_points, mix, rgb, rounded_rect, star_points, text_rgb,
                   vertical_gradient, SERIF_BOLD_FONT)

# Covers are drawn at twice the largest cover thumbnail of the edition, backs as a wide panel.
WORD_COVER = (476, 736)
TAMLO_COVER = (496, 692)
BACK = (600, 360)
NEW_DECKS_BUTTON = (640, 102)
CARD_BACKGROUND = 240
CARD_BACKGROUND_INSET = 30
OPAQUE = (0, 0, 0, 255)


# -- Motifs: one simple drawing per deck, centred on (cx, cy) inside the radius r ------------------------

def _paw(d, cx, cy, r, ink, paper, hi):
    ellipse(d, cx, cy + r * 0.3, r * 0.5, r * 0.42, fill=ink)
    for dx, dy, rr in ((-0.62, -0.22, 0.19), (-0.24, -0.62, 0.2), (0.24, -0.62, 0.2), (0.62, -0.22, 0.19)):
        ellipse(d, cx + dx * r, cy + dy * r, rr * r, rr * r * 1.2, fill=ink)


def _house(d, cx, cy, r, ink, paper, hi):
    d.polygon([(cx - r * 0.85, cy - r * 0.1), (cx, cy - r * 0.85), (cx + r * 0.85, cy - r * 0.1)], fill=hi)
    d.rectangle((cx - r * 0.62, cy - r * 0.12, cx + r * 0.62, cy + r * 0.75), fill=ink)
    d.rectangle((cx + r * 0.35, cy - r * 0.7, cx + r * 0.52, cy - r * 0.35), fill=hi)
    rounded_rect(d, (cx - r * 0.16, cy + r * 0.25, cx + r * 0.16, cy + r * 0.75), r * 0.06, fill=paper)
    d.rectangle((cx - r * 0.5, cy + r * 0.05, cx - r * 0.26, cy + r * 0.29), fill=paper)
    d.rectangle((cx + r * 0.26, cy + r * 0.05, cx + r * 0.5, cy + r * 0.29), fill=paper)


def _apple(d, cx, cy, r, ink, paper, hi):
    pictures.paint_apple(d, cx, cy + r * 0.2, r * 0.85, ink, hi, ink)


def _ball(d, cx, cy, r, ink, paper, hi):
    ellipse(d, cx, cy, r * 0.8, fill=ink)
    width = r * 0.07
    d.line((cx - r * 0.8, cy, cx + r * 0.8, cy), fill=paper, width=int(width))
    d.line((cx, cy - r * 0.8, cx, cy + r * 0.8), fill=paper, width=int(width))
    d.arc((cx - r * 1.35, cy - r * 0.6, cx - r * 0.15, cy + r * 0.6), -60, 60, fill=paper, width=int(width))
    d.arc((cx + r * 0.15, cy - r * 0.6, cx + r * 1.35, cy + r * 0.6), 120, 240, fill=paper, width=int(width))


def _briefcase(d, cx, cy, r, ink, paper, hi):
    rounded_rect(d, (cx - r * 0.3, cy - r * 0.62, cx + r * 0.3, cy - r * 0.2), r * 0.1, outline=ink, width=r * 0.1)
    rounded_rect(d, (cx - r * 0.85, cy - r * 0.35, cx + r * 0.85, cy + r * 0.65), r * 0.14, fill=ink)
    d.rectangle((cx - r * 0.85, cy + r * 0.02, cx + r * 0.85, cy + r * 0.1), fill=paper)
    rounded_rect(d, (cx - r * 0.14, cy - r * 0.06, cx + r * 0.14, cy + r * 0.18), r * 0.04, fill=hi)


def _tree(d, cx, cy, r, ink, paper, hi):
    d.rectangle((cx - r * 0.12, cy + r * 0.45, cx + r * 0.12, cy + r * 0.85), fill=hi)
    for top, half, bottom in ((-0.9, 0.42, -0.2), (-0.55, 0.6, 0.15), (-0.2, 0.78, 0.5)):
        d.polygon([(cx, cy + top * r), (cx - half * r, cy + bottom * r), (cx + half * r, cy + bottom * r)], fill=ink)


def _star(d, cx, cy, r, ink, paper, hi):
    d.polygon(star_points(cx, cy + r * 0.05, r * 0.92, r * 0.4), fill=ink)
    d.polygon(star_points(cx, cy + r * 0.05, r * 0.42, r * 0.18), fill=hi)


def _crown(d, cx, cy, r, ink, paper, hi):
    d.polygon([(cx - r * 0.85, cy + r * 0.45), (cx - r * 0.85, cy - r * 0.45), (cx - r * 0.42, cy - r * 0.02),
               (cx, cy - r * 0.7), (cx + r * 0.42, cy - r * 0.02), (cx + r * 0.85, cy - r * 0.45),
               (cx + r * 0.85, cy + r * 0.45)], fill=ink)
    d.rectangle((cx - r * 0.85, cy + r * 0.5, cx + r * 0.85, cy + r * 0.72), fill=ink)
    for dx in (-0.85, 0, 0.85):
        ellipse(d, cx + dx * r, cy + (-0.7 if dx == 0 else -0.45) * r - r * 0.08, r * 0.1, fill=hi)
    for dx in (-0.45, 0, 0.45):
        ellipse(d, cx + dx * r, cy + r * 0.22, r * 0.09, fill=paper)


def _planet(d, cx, cy, r, ink, paper, hi):
    box = (cx - r * 0.98, cy - r * 0.34, cx + r * 0.98, cy + r * 0.34)
    d.arc(box, 180, 360, fill=hi, width=int(r * 0.09))
    ellipse(d, cx, cy, r * 0.55, fill=ink)
    d.arc(box, 0, 180, fill=paper, width=int(r * 0.17))
    d.arc(box, 0, 180, fill=hi, width=int(r * 0.09))
    for sx, sy, sr in ((-0.72, -0.72, 0.1), (0.7, -0.62, 0.07), (0.62, 0.74, 0.08)):
        d.polygon(star_points(cx + sx * r, cy + sy * r, sr * r), fill=ink)


def _fish(d, cx, cy, r, ink, paper, hi):
    d.polygon([(cx + r * 0.4, cy), (cx + r * 0.95, cy - r * 0.45), (cx + r * 0.95, cy + r * 0.45)], fill=hi)
    ellipse(d, cx - r * 0.12, cy, r * 0.62, r * 0.42, fill=ink)
    ellipse(d, cx - r * 0.42, cy - r * 0.1, r * 0.09, fill=paper)
    d.arc((cx - r * 0.2, cy - r * 0.3, cx + r * 0.2, cy + r * 0.3), 300, 60, fill=paper, width=int(r * 0.06))
    for bx, by, br in ((-0.75, -0.6, 0.08), (-0.62, -0.82, 0.05)):
        ellipse(d, cx + bx * r, cy + by * r, br * r, outline=ink, width=r * 0.03)


def _footprint(d, cx, cy, r, ink, paper, hi):
    ellipse(d, cx, cy + r * 0.5, r * 0.36, r * 0.3, fill=ink)
    for angle in (-34, 0, 34):
        a = math.radians(angle - 90)
        x1, y1 = cx + math.cos(a) * r * 0.42, cy + r * 0.45 + math.sin(a) * r * 0.42
        x2, y2 = cx + math.cos(a) * r * 1.25, cy + r * 0.45 + math.sin(a) * r * 1.25
        d.polygon(lens_points(x1, y1, x2, y2, r * 0.16), fill=ink)


def _note(d, cx, cy, r, ink, paper, hi):
    for hx in (-0.42, 0.48):
        ellipse(d, cx + hx * r, cy + r * 0.5, r * 0.26, r * 0.2, fill=ink)
        d.rectangle((cx + (hx + 0.15) * r, cy - r * 0.55, cx + (hx + 0.26) * r, cy + r * 0.5), fill=ink)
    d.polygon([(cx - r * 0.27, cy - r * 0.55), (cx + r * 0.74, cy - r * 0.75), (cx + r * 0.74, cy - r * 0.52),
               (cx - r * 0.27, cy - r * 0.32)], fill=hi)


def _car(d, cx, cy, r, ink, paper, hi):
    d.polygon([(cx - r * 0.45, cy - r * 0.1), (cx - r * 0.25, cy - r * 0.5), (cx + r * 0.3, cy - r * 0.5),
               (cx + r * 0.55, cy - r * 0.1)], fill=ink)
    rounded_rect(d, (cx - r * 0.9, cy - r * 0.15, cx + r * 0.9, cy + r * 0.35), r * 0.15, fill=ink)
    d.polygon([(cx - r * 0.32, cy - r * 0.12), (cx - r * 0.2, cy - r * 0.4), (cx - r * 0.02, cy - r * 0.4),
               (cx - r * 0.02, cy - r * 0.12)], fill=paper)
    d.polygon([(cx + r * 0.06, cy - r * 0.12), (cx + r * 0.06, cy - r * 0.4), (cx + r * 0.26, cy - r * 0.4),
               (cx + r * 0.42, cy - r * 0.12)], fill=paper)
    for wx in (-0.5, 0.5):
        ellipse(d, cx + wx * r, cy + r * 0.38, r * 0.24, fill=hi)
        ellipse(d, cx + wx * r, cy + r * 0.38, r * 0.1, fill=paper)


def _ladybug(d, cx, cy, r, ink, paper, hi):
    ellipse(d, cx, cy - r * 0.62, r * 0.3, fill=hi)
    ellipse(d, cx, cy + r * 0.1, r * 0.72, r * 0.75, fill=ink)
    d.line((cx, cy - r * 0.62, cx, cy + r * 0.85), fill=hi, width=int(r * 0.07))
    for sx, sy, sr in ((-0.38, -0.15, 0.14), (0.38, -0.15, 0.14), (-0.32, 0.35, 0.12), (0.32, 0.35, 0.12)):
        ellipse(d, cx + sx * r, cy + sy * r, sr * r, fill=hi)


def _leaf(d, cx, cy, r, ink, paper, hi):
    d.polygon(lens_points(cx - r * 0.75, cy + r * 0.75, cx + r * 0.75, cy - r * 0.75, r * 0.45), fill=ink)
    d.line((cx - r * 0.85, cy + r * 0.85, cx + r * 0.6, cy - r * 0.6), fill=hi, width=int(r * 0.07))


def _bolt(d, cx, cy, r, ink, paper, hi):
    pictures.paint_bolt(d, cx, cy, r * 0.9, fill=ink)


def _shapes(d, cx, cy, r, ink, paper, hi):
    pictures.paint_shape(d, "Circle", cx - r * 0.42, cy - r * 0.38, r * 0.34, hi, outline=None)
    pictures.paint_shape(d, "Square", cx + r * 0.42, cy - r * 0.38, r * 0.34, ink, outline=None)
    pictures.paint_shape(d, "Triangle", cx, cy + r * 0.4, r * 0.42, ink, outline=None)


def _clock(d, cx, cy, r, ink, paper, hi):
    pictures.paint_clock(d, cx, cy, r * 0.85, 10, 10, face=paper, rim=ink, hands=ink, numbers=False)


def _dots(d, cx, cy, r, ink, paper, hi):
    for row in range(3):
        for column in range(3):
            ellipse(d, cx + (column - 1) * r * 0.55, cy + (row - 1) * r * 0.55, r * 0.19,
                    fill=hi if (row + column) % 2 else ink)


def _domino(d, cx, cy, r, ink, paper, hi):
    pictures.paint_domino(d, cx, cy, r * 0.85, 3, 5, body=paper, ink=ink)


def _dice(d, cx, cy, r, ink, paper, hi):
    pictures.paint_die(d, cx, cy, r * 0.62, 5, body=ink, pip=paper, outline=ink)


def _sun_cloud(d, cx, cy, r, ink, paper, hi):
    pictures.paint_sun(d, cx - r * 0.28, cy - r * 0.25, r * 0.36, fill=hi)
    pictures.paint_cloud(d, cx + r * 0.12, cy + r * 0.18, r * 0.6, fill=ink)


def _camera(d, cx, cy, r, ink, paper, hi):
    rounded_rect(d, (cx - r * 0.3, cy - r * 0.62, cx + r * 0.3, cy - r * 0.3), r * 0.08, fill=ink)
    rounded_rect(d, (cx - r * 0.9, cy - r * 0.42, cx + r * 0.9, cy + r * 0.62), r * 0.16, fill=ink)
    ellipse(d, cx, cy + r * 0.1, r * 0.4, fill=paper)
    ellipse(d, cx, cy + r * 0.1, r * 0.26, fill=hi)
    ellipse(d, cx + r * 0.64, cy - r * 0.22, r * 0.08, fill=paper)


MOTIFS = {
    "paw": _paw, "house": _house, "apple": _apple, "ball": _ball, "briefcase": _briefcase, "tree": _tree,
    "star": _star, "crown": _crown, "planet": _planet, "fish": _fish, "footprint": _footprint, "note": _note,
    "car": _car, "ladybug": _ladybug, "leaf": _leaf, "bolt": _bolt, "shapes": _shapes, "clock": _clock,
    "dots": _dots, "domino": _domino, "dice": _dice, "sun-cloud": _sun_cloud, "camera": _camera,
}


# -- Covers, backs and overlays ------------------------------------------------------------------------

def cover_size(deck):
    return TAMLO_COVER if deck.edition is not None and deck.edition.is_tamlo else WORD_COVER


def _background(canvas, deck):
    top, bottom, accent = rgb(deck.colors["top"]), rgb(deck.colors["bottom"]), rgb(deck.colors["accent"])
    canvas.image.paste(vertical_gradient(canvas.image.size, top, bottom))
    canvas.draw = ImageDraw.Draw(canvas.image)
    # Confetti in the accent colour, placed the same way on every build of the deck.
    layer = canvas.layer()
    draw = ImageDraw.Draw(layer)
    chance = random.Random(deck.name)
    unit = min(canvas.w, canvas.h)
    for _ in range(30):
        x, y = chance.uniform(0, canvas.w), chance.uniform(0, canvas.h)
        radius = unit * chance.uniform(0.01, 0.045)
        ellipse(draw, x, y, radius, fill=accent[:3] + (chance.randint(35, 70),))
    canvas.paste_layer(layer)
    inset, width = unit * 0.035, unit * 0.012
    rounded_rect(canvas.draw, (inset, inset, canvas.w - inset, canvas.h - inset), unit * 0.05,
                 outline=(255, 255, 255, 170), width=width)


def _badge(canvas, deck, cx, cy, radius):
    top, bottom, accent = rgb(deck.colors["top"]), rgb(deck.colors["bottom"]), rgb(deck.colors["accent"])
    shadow = canvas.layer()
    ellipse(ImageDraw.Draw(shadow), cx, cy + radius * 0.06, radius, fill=(0, 0, 0, 90))
    canvas.paste_layer(shadow, blur=radius * 0.06)
    ellipse(canvas.draw, cx, cy, radius, fill=accent, outline=(255, 255, 255, 220), width=radius * 0.05)
    ink = mix(bottom, (0, 0, 0, 255), 0.15)
    MOTIFS[deck.motif](canvas.draw, cx, cy, radius * 0.66, ink, accent, top)


# The shelf lays its "NEW" badge over the top right corner of an offered deck's cover: down to about a
# quarter of the height and in from about two thirds of the width (0.70 w and 0.24 h of the word edition's
# cover on a phone, 0.70 w and 0.21 h of the Tamlo edition's). Covers leave that corner to the background,
# so the title starts below it and the motif below the title.
NEW_BADGE_CORNER_BOTTOM = 0.26
COVER_TITLE_BOTTOM = 0.50
COVER_MOTIF_CENTRE, COVER_MOTIF_RADIUS = 0.71, 0.26


def draw_cover(deck):
    width, height = cover_size(deck)
    canvas = Canvas(width, height, OPAQUE)
    _background(canvas, deck)
    _badge(canvas, deck, canvas.w * 0.5, canvas.h * COVER_MOTIF_CENTRE, canvas.w * COVER_MOTIF_RADIUS)
    return canvas


def draw_back(deck):
    canvas = Canvas(*BACK, OPAQUE)
    _background(canvas, deck)
    _badge(canvas, deck, canvas.w * 0.22, canvas.h * 0.5, canvas.h * 0.34)
    return canvas


def _cover_title(canvas, deck):
    draw_text_block(canvas, deck.title,
                    (canvas.w * 0.09, canvas.h * NEW_BADGE_CORNER_BOTTOM, canvas.w * 0.91, canvas.h * COVER_TITLE_BOTTOM),
                    text_rgb(deck.text_color), canvas.w * 0.16, canvas.w * 0.07, shadow=deck.dark_shadow)


def _back_title(canvas, deck):
    draw_text_block(canvas, deck.title, (canvas.w * 0.42, canvas.h * 0.14, canvas.w * 0.93, canvas.h * 0.86),
                    text_rgb(deck.text_color), canvas.w * 0.085, canvas.w * 0.04, shadow=deck.dark_shadow)


def cover(deck):
    return draw_cover(deck).result()


def back(deck):
    return draw_back(deck).result()


def cover_overlay(deck):
    canvas = Canvas(*cover_size(deck))
    _cover_title(canvas, deck)
    return canvas.result()


def back_overlay(deck):
    canvas = Canvas(*BACK)
    _back_title(canvas, deck)
    return canvas.result()


def template_cover(deck):
    canvas = draw_cover(deck)
    _cover_title(canvas, deck)
    return canvas.result()


def template_back(deck):
    return draw_back(deck).result()


def new_decks_button(caption, colors):
    canvas = Canvas(*NEW_DECKS_BUTTON, OPAQUE)
    canvas.image.paste(vertical_gradient(canvas.image.size, rgb(colors[0]), rgb(colors[1])))
    canvas.draw = ImageDraw.Draw(canvas.image)
    for fraction, size in ((0.06, 0.28), (0.13, 0.16), (0.94, 0.28), (0.87, 0.16)):
        canvas.draw.polygon(star_points(canvas.w * fraction, canvas.h * 0.5, canvas.h * size),
                            fill=(255, 236, 140, 255))
    draw_text_block(canvas, caption, (canvas.w * 0.18, canvas.h * 0.12, canvas.w * 0.82, canvas.h * 0.88),
                    (255, 255, 255, 255), canvas.h * 0.5, canvas.h * 0.25, shadow=True, max_lines=1)
    return canvas.result()


# -- A deck's look ("Additions") --------------------------------------------------------------------------

def card_background(frame_hex):
    """A stretchable frame: the corners lie inside the resizing insets, the middle is one flat colour."""
    canvas = Canvas(CARD_BACKGROUND, CARD_BACKGROUND, pictures.CARD_BACKGROUND)
    s = canvas.s
    band = (CARD_BACKGROUND_INSET - 8) * s
    frame = rgb(frame_hex)
    canvas.draw.rectangle((0, 0, canvas.w, canvas.h), outline=frame, width=int(band))
    canvas.draw.rectangle((band, band, canvas.w - band, canvas.h - band), outline=mix(frame, (255, 255, 255, 255), 0.6),
                          width=int(3 * s))
    for x in (band / 2, canvas.w - band / 2):
        for y in (band / 2, canvas.h - band / 2):
            canvas.draw.polygon(star_points(x, y, band * 0.42), fill=(255, 255, 255, 230))
    return canvas.result()


# Each style names the Additions.plist keys it writes (besides the card background mappings) and the files
# it ships; fonts come from the DejaVu family installed with the fonts-dejavu-core package.
ADDITIONS_STYLES = {
    "description-font": {
        "plist": {"DescriptionCopyFontFileName": "DejaVuSerif-Bold.ttf",
                  "DescriptionCopyFontName": "DejaVu Serif Bold",
                  "DescriptionCopyFontSizePhone": 15, "DescriptionCopyFontSizePad": 22},
        "fonts": [SERIF_BOLD_FONT],
        "backgrounds": {},
    },
    "picture-frame": {
        "plist": {"CardCopyFontFileName": "DejaVuSans-Bold.ttf", "CardCopyFontName": "DejaVu Sans Bold",
                  "CardCopyFontSizePhone": 34, "CardCopyFontSizePad": 56,
                  "DescriptionCopyFontFileName": "DejaVuSerif-Bold.ttf",
                  "DescriptionCopyFontName": "DejaVu Serif Bold",
                  "DescriptionCopyFontSizePhone": 15, "DescriptionCopyFontSizePad": 22,
                  "CardBackgroundCommonResizingEdgeInset": "{%d, %d, %d, %d}" % ((CARD_BACKGROUND_INSET,) * 4),
                  "CardBackgroundResizingEdgeInsets": {
                      "FrameCool": "{%d, %d, %d, %d}" % ((CARD_BACKGROUND_INSET,) * 4)}},
        "fonts": [SERIF_BOLD_FONT, SERIF_BOLD_FONT.replace("DejaVuSerif-Bold", "DejaVuSans-Bold")],
        "backgrounds": {"FrameWarm": "#f29e38", "FrameCool": "#4a90d9"},
    },
}
