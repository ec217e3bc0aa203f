#!/usr/bin/env python3
"""Draws the artwork of the game screen and of the recording's card overlay into the resources.

    draw-game-artwork.py <resources folder>

Writes "<name>.png" at 1 pixel per point and "<name>@2x.png" at 2: the term banner's bubble
("GameBubble", stretched between its caps top 22, left 22, bottom 31, right 48), the icons of a
decided card on the screen ("GameStateCorrect", "GameStatePass", "GameStateTimeUp") and in the
movie (the same names with "Video"), the countdown cards of the movie ("GameCountDownVideo1" to
"3", and the "Wide" forms for widescreen decks) and the three pictures of the start screen
("GameStart1" and "GameStart2" alternate while the game waits for the forehead, "GameStart3" says
to get ready) with the line laid over them where keys move the device ("GameStartKeys"). Sizes are in points and match the places the screens give them.
"""

import math
import os
import sys

from PIL import ImageFont

from artwork_scales import write_at_both_scales

FONT_FOLDER = "/usr/share/fonts/truetype/dejavu"
BOLD = os.path.join(FONT_FOLDER, "DejaVuSans-Bold.ttf")

WHITE = (255, 255, 255, 255)
SHADOW = (0, 0, 0, 110)
INK = (30, 34, 44, 255)
COUNTDOWN = {1: (196, 40, 36), 2: (238, 150, 20), 3: (30, 150, 60)}


def font(size):
    return ImageFont.truetype(BOLD, max(1, int(round(size))))


def centred_text(d, centre, text, size, fill, shadow=None, offset=0):
    f = font(size)
    left, top, right, bottom = d.textbbox((0, 0), text, font=f)
    x = centre[0] - (right - left) / 2 - left
    y = centre[1] - (bottom - top) / 2 - top
    if shadow:
        d.text((x + offset, y + offset), text, font=f, fill=shadow)
    d.text((x, y), text, font=f, fill=fill)


def bubble(d, s, w=90, h=64):
    """A white speech bubble whose tail points down on the right, inside the right and bottom caps."""
    d.rounded_rectangle([2 * s, 2 * s, (w - 2) * s, (h - 24) * s], radius=16 * s, fill=(0, 0, 0, 60))
    d.rounded_rectangle([0, 0, (w - 4) * s, (h - 26) * s], radius=16 * s, fill=WHITE)
    d.polygon([((w - 40) * s, (h - 27) * s), ((w - 14) * s, (h - 27) * s), ((w - 8) * s, (h - 4) * s)], fill=WHITE)


def check(d, s, size, width):
    d.line([(size * 0.22 * s, size * 0.52 * s), (size * 0.42 * s, size * 0.72 * s), (size * 0.78 * s, size * 0.3 * s)],
           fill=WHITE, width=int(width * s), joint="curve")


def arrow(d, s, size, width):
    y = size * 0.5 * s
    d.line([(size * 0.2 * s, y), (size * 0.72 * s, y)], fill=WHITE, width=int(width * s))
    d.polygon([(size * 0.84 * s, y), (size * 0.6 * s, size * 0.28 * s), (size * 0.6 * s, size * 0.72 * s)], fill=WHITE)


def clock(d, s, size, width):
    c = size * 0.5 * s
    r = size * 0.34 * s
    d.ellipse([c - r, c - r, c + r, c + r], outline=WHITE, width=int(width * s * 0.7))
    d.line([(c, c), (c, c - r * 0.7)], fill=WHITE, width=int(width * s * 0.6))
    d.line([(c, c), (c + r * 0.55, c)], fill=WHITE, width=int(width * s * 0.6))


def state_icon(symbol, size, ring):
    def draw(d, s):
        c = size * s / 2
        r = (size / 2 - 2) * s
        # A dark disc under the symbol keeps it readable over any card.
        d.ellipse([c - r, c - r, c + r, c + r], fill=(0, 0, 0, 70), outline=WHITE, width=int(ring * s))
        symbol(d, s, size, size * 0.1)
    return draw


def countdown_card(number, w, h):
    def draw(d, s):
        colour = COUNTDOWN[number]
        d.rectangle([0, 0, w * s, h * s], fill=colour + (255,))
        # Drawing replaces pixels: the disc is the card's colour darkened, not a translucent black.
        disc = tuple(int(c * 0.72) for c in colour) + (255,)
        d.ellipse([w * s / 2 - h * 0.4 * s, h * 0.1 * s, w * s / 2 + h * 0.4 * s, h * 0.9 * s], fill=disc)
        centred_text(d, (w * s / 2, h * s / 2), str(number), h * 0.62 * s, WHITE, SHADOW, 2 * s)
    return draw


def head_with_device(d, s, w, h, tilt):
    """A player's head in profile with the device held flat against the forehead."""
    cx, cy = w * 0.5 * s, h * 0.52 * s
    r = h * 0.2 * s
    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(250, 214, 170, 255), outline=INK, width=int(3 * s))
    d.chord([cx - r, cy - r * 1.05, cx + r, cy + r * 0.4], 180, 360, fill=(90, 60, 40, 255))
    d.ellipse([cx - r * 0.45, cy - r * 0.05, cx - r * 0.25, cy + r * 0.15], fill=INK)
    d.ellipse([cx + r * 0.25, cy - r * 0.05, cx + r * 0.45, cy + r * 0.15], fill=INK)
    d.arc([cx - r * 0.4, cy + r * 0.1, cx + r * 0.4, cy + r * 0.6], 20, 160, fill=INK, width=int(3 * s))
    # The device above the eyes, its screen facing away from the player.
    dw, dh = r * 1.5, r * 0.55
    dy = cy - r * 0.95 - tilt * s
    corners = [(-dw / 2, -dh / 2), (dw / 2, -dh / 2), (dw / 2, dh / 2), (-dw / 2, dh / 2)]
    angle = math.radians(tilt * 2)
    points = [(cx + x * math.cos(angle) - y * math.sin(angle), dy + x * math.sin(angle) + y * math.cos(angle)) for x, y in corners]
    d.polygon(points, fill=INK)
    inner = [(cx + (x * 0.86) * math.cos(angle) - (y * 0.7) * math.sin(angle),
              dy + (x * 0.86) * math.sin(angle) + (y * 0.7) * math.cos(angle)) for x, y in corners]
    d.polygon(inner, fill=(120, 200, 255, 255))


def start_picture(tilt):
    def draw(d, s, w=568, h=320):
        head_with_device(d, s, w, h, tilt)
        centred_text(d, (w * s / 2, h * 0.1 * s), "Hold the device to your forehead", 24 * s, WHITE, SHADOW, 2 * s)
        centred_text(d, (w * s / 2, h * 0.92 * s), "Down: guessed \u2022 Up: pass", 16 * s, WHITE, SHADOW, s)
    return draw


def keys_hint(d, s, w=568, h=320):
    """Where no motion sensors are, the keys move the device: the line under the start picture's title."""
    centred_text(d, (w * s / 2, h * 0.2 * s), "On a keyboard: press Space", 16 * s, WHITE, SHADOW, s)


def get_ready(d, s, w=568, h=320):
    centred_text(d, (w * s / 2, h * s / 2), "Get ready!", 64 * s, WHITE, SHADOW, 3 * s)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    artwork = {
        "GameBubble": ((90, 64), bubble),
        "GameStateCorrect": ((120, 120), state_icon(check, 120, 6)),
        "GameStatePass": ((120, 120), state_icon(arrow, 120, 6)),
        "GameStateTimeUp": ((120, 120), state_icon(clock, 120, 6)),
        "GameStateCorrectVideo": ((60, 60), state_icon(check, 60, 4)),
        "GameStatePassVideo": ((60, 60), state_icon(arrow, 60, 4)),
        "GameStateTimeUpVideo": ((60, 60), state_icon(clock, 60, 4)),
        "GameStart1": ((568, 320), start_picture(0)),
        "GameStart2": ((568, 320), start_picture(6)),
        "GameStart3": ((568, 320), get_ready),
        "GameStartKeys": ((568, 320), keys_hint),
    }
    for n in (1, 2, 3):
        artwork["GameCountDownVideo%d" % n] = ((120, 120), countdown_card(n, 120, 120))
        artwork["GameCountDownVideoWide%d" % n] = ((178, 100), countdown_card(n, 178, 100))
    write_at_both_scales(sys.argv[1], artwork, supersampling=2)


if __name__ == "__main__":
    main()
