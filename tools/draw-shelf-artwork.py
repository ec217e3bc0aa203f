#!/usr/bin/env python3
"""Draws the artwork of the deck shelf into the application's resources folder.

    draw-shelf-artwork.py <resources folder>

Writes "<name>.png" at 1 pixel per point and "<name>@2x.png" at 2: the backgrounds of the owned
decks (the inside of the game's box, a shelf ledge under every row), of the obtainable decks (a
darker shop shelf), the strips and texts between them, the game-options switch, the credits and
legal cards, the new-decks button strip, the generic cover, the cover shadow and the "new" badge.
Sizes are in points and match the places the shelf gives them.
"""

import math
import os
import sys

from PIL import ImageFont

from artwork_scales import write_at_both_scales

FONT_FOLDER = "/usr/share/fonts/truetype/dejavu"
BOLD = os.path.join(FONT_FOLDER, "DejaVuSans-Bold.ttf")
SERIF_BOLD = os.path.join(FONT_FOLDER, "DejaVuSerif-Bold.ttf")

# The box: the same warm red as the launch lid, darker inside.
BOX_DARK = (120, 24, 22)
BOX = (150, 34, 30)
LEDGE_TOP = (214, 150, 96)
LEDGE = (168, 104, 60)
LEDGE_DARK = (110, 62, 32)
CREAM = (250, 238, 208)
# The shop shelf of the decks that can be had.
SHOP_DARK = (22, 44, 70)
SHOP = (32, 62, 96)
SHOP_STRIPE = (38, 72, 110)
GOLD = (244, 196, 72)


def font(size, path=BOLD):
    return ImageFont.truetype(path, max(1, int(round(size))))


def blend(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def vertical_gradient(d, box, top, bottom):
    x0, y0, x1, y1 = box
    height = max(1, y1 - y0)
    for y in range(int(y0), int(y1)):
        d.line([(x0, y), (x1 - 1, y)], fill=blend(top, bottom, (y - y0) / height) + (255,))


def centred_text(d, centre, text, size, fill, path=BOLD, shadow=None, shadow_offset=1.0):
    f = font(size, path)
    left, top, right, bottom = d.textbbox((0, 0), text, font=f)
    x = centre[0] - (right - left) / 2 - left
    y = centre[1] - (bottom - top) / 2 - top
    if shadow:
        d.text((x + shadow_offset, y + shadow_offset), text, font=f, fill=shadow)
    d.text((x, y), text, font=f, fill=fill)


def felt(d, s, w, h):
    """The inside of the box: dark red with soft vertical grain (opaque colours only, so that
    nothing of the ground shows through)."""
    for y in range(h * s):
        base = blend(BOX, BOX_DARK, y / (h * s))
        d.line([(0, y), (w * s - 1, y)], fill=base + (255,))
        grain = blend(base, (0, 0, 0), 0.08)
        for x in range(0, w, 8):
            d.line([((x + 4) * s, y), ((x + 8) * s - 1, y)], fill=grain + (255,))


def ledge(d, s, w, y, height):
    """A wooden shelf ledge across the whole width, lit from above."""
    d.rectangle([0, y * s, w * s - 1, (y + height) * s - 1], fill=LEDGE + (255,))
    d.rectangle([0, y * s, w * s - 1, (y + 2) * s - 1], fill=LEDGE_TOP + (255,))
    d.rectangle([0, (y + height - 2) * s, w * s - 1, (y + height) * s - 1], fill=LEDGE_DARK + (255,))
    for x in range(7, w, 23):
        d.line([(x * s, (y + 5) * s), ((x + 9) * s, (y + 5) * s)], fill=blend(LEDGE, LEDGE_DARK, 0.5) + (255,),
               width=max(1, s // 2))


def owned_band(d, s, w=320, h=203):
    felt(d, s, w, h)
    ledge(d, s, w, h - 14, 14)


def owned_strip(d, s, w=320, h=51):
    felt(d, s, w, h)


def owned_bottom(d, s, w=320, h=27):
    # The front edge of the box.
    vertical_gradient(d, (0, 0, w * s, h * s), (186, 52, 44), (96, 18, 16))
    d.rectangle([0, 0, w * s - 1, 2 * s - 1], fill=(230, 120, 96, 255))
    d.rectangle([0, (h - 3) * s, w * s - 1, h * s - 1], fill=(60, 10, 8, 255))


def shop(d, s, w, h):
    vertical_gradient(d, (0, 0, w * s, h * s), SHOP, SHOP_DARK)
    for x in range(0, w, 16):
        d.rectangle([x * s, 0, (x + 1) * s - 1, h * s - 1], fill=SHOP_STRIPE + (255,))


def shop_small(d, s, w=320, h=51):
    shop(d, s, w, h)


def shop_band(d, s, w=320, h=203):
    shop(d, s, w, h)
    d.rectangle([0, (h - 12) * s, w * s - 1, h * s - 1], fill=(70, 92, 120, 255))
    d.rectangle([0, (h - 12) * s, w * s - 1, (h - 10) * s - 1], fill=(140, 164, 190, 255))
    d.rectangle([0, (h - 2) * s, w * s - 1, h * s - 1], fill=(16, 28, 44, 255))


def more_decks_text(d, s, w=320, h=44):
    centred_text(d, (w * s / 2, h * s / 2), "More Decks", 26 * s, CREAM + (255,), SERIF_BOLD,
                 shadow=(0, 0, 0, 150), shadow_offset=2 * s)


def copyright_text(d, s, w=214, h=26):
    centred_text(d, (w * s / 2, h * s / 2), "\u00a9 Brovix. Made with our own decks.", 9.5 * s, CREAM + (200,))


def show_word_clues(d, s, w=132, h=24):
    centred_text(d, (w * s / 2, h * s / 2), "Show word clues", 14 * s, CREAM + (255,),
                 shadow=(0, 0, 0, 140), shadow_offset=1 * s)


def switch(d, s, on, w=63, h=28):
    track = (86, 176, 74) if on else (120, 110, 104)
    d.rounded_rectangle([1 * s, 1 * s, (w - 1) * s - 1, (h - 1) * s - 1], radius=13 * s, fill=track + (255,),
                        outline=(40, 20, 16, 255), width=max(1, s))
    knob_x = (w - 15) if on else 15
    r = 11 * s
    d.ellipse([knob_x * s - r, h * s / 2 - r, knob_x * s + r, h * s / 2 + r], fill=CREAM + (255,),
              outline=(60, 40, 30, 255), width=max(1, s))
    text_x = 22 if on else (w - 21)
    centred_text(d, (text_x * s, h * s / 2), "ON" if on else "OFF", 10 * s, (255, 255, 255, 255))


def game_option_on(d, s):
    switch(d, s, True)


def game_option_off(d, s):
    switch(d, s, False)


def card(d, s, title, text_x, lines_x, w=219, h=134):
    d.rounded_rectangle([2 * s, 2 * s, (w - 2) * s - 1, (h - 2) * s - 1], radius=10 * s, fill=CREAM + (255,),
                        outline=(176, 150, 110, 255), width=max(1, s))
    d.rounded_rectangle([8 * s, 8 * s, (w - 8) * s - 1, (h - 8) * s - 1], radius=7 * s, outline=(196, 60, 50, 255),
                        width=max(1, 2 * s))
    centred_text(d, (text_x * s, 46 * s), title, 22 * s, (150, 34, 30, 255), SERIF_BOLD)
    x0, x1 = lines_x
    for i, y in enumerate((76, 88, 100)):
        d.line([(x0 * s, y * s), ((x1 - 12 * i) * s, y * s)], fill=(190, 170, 140, 255), width=max(1, 2 * s))


def credits_card(d, s):
    # Only the right part of this card lies on the screen.
    card(d, s, "Credits", 146, (96, 196))


def legals_card(d, s):
    # Only the left part of this card lies on the screen.
    card(d, s, "Legal", 74, (24, 124))


def generic_cover(d, s, w=138, h=217):
    d.rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=10 * s, fill=(96, 104, 120, 255))
    vertical_gradient(d, (6 * s, 6 * s, (w - 6) * s, (h - 6) * s), (120, 130, 150), (70, 78, 96))
    d.rounded_rectangle([6 * s, 6 * s, (w - 6) * s - 1, (h - 6) * s - 1], radius=7 * s, outline=(230, 230, 236, 255),
                        width=max(1, 2 * s))
    cx, cy, r = w * s / 2, h * s * 0.72, 26 * s
    d.ellipse([cx - r, cy - r, cx + r, cy + r], outline=(214, 216, 224, 255), width=max(1, 3 * s))
    centred_text(d, (cx, cy), "?", 30 * s, (214, 216, 224, 255))


def cover_shadow(d, s, w=131, h=197):
    # A soft dark shape, blurred after drawing (see SOFT).
    d.rounded_rectangle([8 * s, 8 * s, (w - 8) * s - 1, (h - 4) * s - 1], radius=10 * s, fill=(0, 0, 0, 150))


def new_badge(d, s, w=50, h=50):
    cx, cy = w * s / 2, h * s / 2
    points = []
    for i in range(24):
        r = (23 if i % 2 == 0 else 19) * s
        a = math.pi * 2 * i / 24
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    d.polygon(points, fill=GOLD + (255,))
    r = 16 * s
    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(214, 40, 36, 255))
    centred_text(d, (cx, cy), "NEW", 11 * s, (255, 255, 255, 255))


def new_decks_button(d, s, w=320, h=51):
    d.rounded_rectangle([10 * s, 6 * s, (w - 10) * s - 1, (h - 6) * s - 1], radius=8 * s, fill=GOLD + (255,),
                        outline=(120, 70, 10, 255), width=max(1, s))
    centred_text(d, ((w / 2 - 8) * s, h * s / 2), "New decks are here!", 17 * s, (110, 30, 20, 255))
    x, y = (w - 34) * s, h * s / 2
    d.polygon([(x, y - 7 * s), (x + 10 * s, y), (x, y + 7 * s)], fill=(110, 30, 20, 255))


ARTWORK = {
    "DeckBackgroundOwnedLeft": ((320, 203), owned_band),
    "DeckBackgroundOwnedTop": ((320, 203), owned_band),
    "DeckBackgroundTopMain": ((320, 51), owned_strip),
    "DeckBackgroundOwnedBottom": ((320, 27), owned_bottom),
    "DeckBackgroundObtainableSmall": ((320, 51), shop_small),
    "ObtainableBackground": ((320, 203), shop_band),
    "MoreDecksText": ((320, 44), more_decks_text),
    "CopyrightText": ((214, 26), copyright_text),
    "GameOptionsShowWordClues": ((132, 24), show_word_clues),
    "GameOptionOn": ((63, 28), game_option_on),
    "GameOptionOff": ((63, 28), game_option_off),
    "CreditsCard": ((219, 134), credits_card),
    "LegalsCard": ((219, 134), legals_card),
    "GenericCoverThumbnail": ((138, 217), generic_cover),
    "DeckCoverShadow": ((131, 197), cover_shadow),
    # The shadow that flies with a deck's cover between the shelf and the deck screen.
    "DeckShadow": ((131, 197), cover_shadow),
    "NewDeckBadge": ((50, 50), new_badge),
    "NewDecksButton": ((320, 51), new_decks_button),
}
# Drawn hard and blurred afterwards, by this many points.
SOFT = {"DeckCoverShadow": 4, "DeckShadow": 4}


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    write_at_both_scales(argv[1], ARTWORK, 2, SOFT)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
