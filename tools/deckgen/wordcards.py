"""The faces of the word edition's cards: each card's word, drawn into a picture of its own.

The game shows a card's picture on the game screen, in the corner of the recorded movie and in the results;
its word appears on the game screen only when the players switch the word clues on. So a word card carries
its word in its picture, and every place that shows the card shows the word.

Each place crops the picture to its own shape (the cards fill their frames): a square card is cut to 4:3
in the results, a wide card to 4:3 on a tablet and in the results. The word therefore stays inside the
part that every crop keeps, with room to spare; the deck's colours frame the card outside it.
"""

from PIL import Image

from .draw import Canvas, draw_text_block, mix, rgb, rounded_rect

SQUARE = (640, 640)
# Wide cards, for decks whose game screen shows full-screen cards: the shape of a phone held sideways.
WIDE = (1136, 640)
THUMBNAIL_HEIGHT = 180
PAPER = rgb("#fffdf7")
# The narrowest frame that shows the card: 4:3 (the results' card and a tablet's wide card).
NARROWEST_RATIO = 4 / 3


def card_size(wide):
    return WIDE if wide else SQUARE


def thumbnail_size(wide):
    width, height = card_size(wide)
    return (width * THUMBNAIL_HEIGHT // height, THUMBNAIL_HEIGHT)


def word_box(width, height):
    """The box the word is fitted into, in the card's pixels: inside what a 4:3 crop keeps, with a margin."""
    kept_width = min(width, height * NARROWEST_RATIO)
    kept_height = min(height, width / NARROWEST_RATIO)
    left = (width - kept_width) / 2 + kept_width * 0.13
    top = (height - kept_height) / 2 + kept_height * 0.16
    return (left, top, width - left, height - top)


def ink_color(bottom):
    """The word's colour: the deck's darker colour taken most of the way to black, so it reads on paper."""
    return mix(rgb(bottom), (0, 0, 0, 255), 0.55)


def draw_word_card(drawing):
    """drawing = ("word", term, (top, bottom, accent) colours of the deck, wide); answers the card's picture."""
    _, term, (top_hex, bottom_hex, accent_hex), wide = drawing
    width, height = card_size(wide)
    canvas = Canvas(width, height, PAPER)
    w, h = canvas.w, canvas.h
    band = h * 0.07
    top, accent = rgb(top_hex), rgb(accent_hex)
    # A band of the deck's colour at the top and the bottom, and a thin line of its accent inside them.
    canvas.draw.rectangle((0, 0, w, band), fill=top)
    canvas.draw.rectangle((0, h - band, w, h), fill=top)
    inset = band * 1.4
    rounded_rect(canvas.draw, (inset, inset, w - inset, h - inset), h * 0.05,
                 outline=mix(accent, PAPER, 0.2), width=max(2, int(h * 0.008)))
    box = tuple(value * canvas.s for value in word_box(width, height))
    box_height = box[3] - box[1]
    draw_text_block(canvas, term, box, ink_color(bottom_hex), box_height * 0.42, box_height * 0.12, shadow=False)
    return canvas.result()


def with_palette(image, colors=32):
    return image.convert("RGB").quantize(colors=colors, method=Image.Quantize.FASTOCTREE)
