"""The picture cards of the Tamlo edition's decks: each picture set names its cards and draws them.

A picture set is a function that answers [(term, drawing)], where drawing is a plain tuple that draw_card
understands. Terms are what the players say; the card identifiers are made from them (sources.py).
"""

import math

from .draw import (Canvas, ellipse, font, heart_points, lens_points, regular_polygon, rgb, rounded_rect,
                   star_points, thick_line)

CARD_PIXELS = 640
THUMBNAIL_PIXELS = 180
CARD_BACKGROUND = rgb("#fffaf0")
INK = rgb("#2b2d42")

NUMBER_WORDS = ["Blank", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten",
                "Eleven", "Twelve"]

# Pips of a die face or domino half, on a unit square.
PIPS = {
    0: [],
    1: [(0.5, 0.5)],
    2: [(0.25, 0.25), (0.75, 0.75)],
    3: [(0.25, 0.25), (0.5, 0.5), (0.75, 0.75)],
    4: [(0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)],
    5: [(0.25, 0.25), (0.75, 0.25), (0.5, 0.5), (0.25, 0.75), (0.75, 0.75)],
    6: [(0.25, 0.22), (0.75, 0.22), (0.25, 0.5), (0.75, 0.5), (0.25, 0.78), (0.75, 0.78)],
}


# -- Things that more than one picture (and some deck covers) draw ---------------------------------------

def paint_shape(draw, shape, cx, cy, r, fill, outline=INK, width=0):
    width = width or r * 0.06
    if shape == "Circle":
        ellipse(draw, cx, cy, r, fill=fill, outline=outline, width=width)
    elif shape == "Square":
        side = r * 0.86
        draw.rectangle((cx - side, cy - side, cx + side, cy + side), fill=fill, outline=outline, width=int(width))
    elif shape == "Triangle":
        draw.polygon(regular_polygon(cx, cy + r * 0.15, r * 1.1, 3), fill=fill, outline=outline, width=int(width))
    elif shape == "Star":
        draw.polygon(star_points(cx, cy + r * 0.06, r * 1.08, r * 0.48), fill=fill, outline=outline,
                     width=int(width))
    elif shape == "Heart":
        draw.polygon(heart_points(cx, cy + r * 0.12, r * 1.02), fill=fill, outline=outline, width=int(width))
    elif shape == "Diamond":
        draw.polygon([(cx, cy - r * 1.1), (cx + r * 0.75, cy), (cx, cy + r * 1.1), (cx - r * 0.75, cy)],
                     fill=fill, outline=outline, width=int(width))
    else:
        raise ValueError(shape)


def paint_moon(draw, cx, cy, r, fill, background):
    ellipse(draw, cx, cy, r, fill=fill)
    ellipse(draw, cx + r * 0.45, cy - r * 0.25, r * 0.85, fill=background)


def paint_flower(draw, cx, cy, r, petal, middle):
    for i in range(6):
        angle = math.radians(i * 60)
        ellipse(draw, cx + math.cos(angle) * r * 0.55, cy + math.sin(angle) * r * 0.55, r * 0.42, fill=petal)
    ellipse(draw, cx, cy, r * 0.36, fill=middle)


def paint_apple(draw, cx, cy, r, body, leaf, stem):
    thick_line(draw, [(cx, cy - r * 0.55), (cx + r * 0.08, cy - r * 1.0)], stem, r * 0.12)
    draw.polygon(lens_points(cx + r * 0.08, cy - r * 0.8, cx + r * 0.62, cy - r * 1.02, r * 0.16), fill=leaf)
    ellipse(draw, cx - r * 0.36, cy + r * 0.05, r * 0.58, r * 0.7, fill=body)
    ellipse(draw, cx + r * 0.36, cy + r * 0.05, r * 0.58, r * 0.7, fill=body)


def paint_balloon(draw, cx, cy, r, fill, string):
    thick_line(draw, [(cx, cy + r * 0.8), (cx - r * 0.15, cy + r * 1.05), (cx + r * 0.1, cy + r * 1.3)],
               string, r * 0.05)
    draw.polygon([(cx, cy + r * 0.7), (cx - r * 0.12, cy + r * 0.88), (cx + r * 0.12, cy + r * 0.88)], fill=fill)
    ellipse(draw, cx, cy - r * 0.1, r * 0.66, r * 0.82, fill=fill)
    ellipse(draw, cx - r * 0.25, cy - r * 0.42, r * 0.12, r * 0.18, fill=(255, 255, 255, 120))


def paint_pips(draw, count, box, color):
    x0, y0, x1, y1 = box
    radius = (x1 - x0) * 0.1
    for px, py in PIPS[count]:
        ellipse(draw, x0 + (x1 - x0) * px, y0 + (y1 - y0) * py, radius, fill=color)


def paint_die(draw, cx, cy, half, count, body=rgb("#ffffff"), pip=INK, outline=INK):
    rounded_rect(draw, (cx - half, cy - half, cx + half, cy + half), half * 0.25, fill=body, outline=outline,
                 width=half * 0.07)
    inset = half * 0.12
    paint_pips(draw, count, (cx - half + inset, cy - half + inset, cx + half - inset, cy + half - inset), pip)


def paint_domino(draw, cx, cy, half_width, left, right, body=rgb("#f7f2e4"), ink=INK):
    half_height = half_width / 2
    rounded_rect(draw, (cx - half_width, cy - half_height, cx + half_width, cy + half_height), half_height * 0.2,
                 fill=body, outline=ink, width=half_height * 0.07)
    draw.line((cx, cy - half_height * 0.8, cx, cy + half_height * 0.8), fill=ink, width=int(half_height * 0.06))
    inset = half_height * 0.14
    paint_pips(draw, left, (cx - half_width + inset, cy - half_height + inset, cx - inset, cy + half_height - inset),
               ink)
    paint_pips(draw, right, (cx + inset, cy - half_height + inset, cx + half_width - inset, cy + half_height - inset),
               ink)


def paint_clock(draw, cx, cy, r, hour, minute, face=rgb("#ffffff"), rim=rgb("#2a5fa8"), hands=INK,
                numbers=True):
    ellipse(draw, cx, cy, r, fill=face, outline=rim, width=r * 0.09)
    for tick in range(12):
        angle = math.radians(tick * 30 - 90)
        inner = r * (0.74 if tick % 3 == 0 else 0.8)
        draw.line((cx + math.cos(angle) * inner, cy + math.sin(angle) * inner,
                   cx + math.cos(angle) * r * 0.86, cy + math.sin(angle) * r * 0.86),
                  fill=hands, width=int(r * (0.05 if tick % 3 == 0 else 0.025)))
    if numbers:
        face_font = font(r * 0.2)
        for value, angle in ((12, -90), (3, 0), (6, 90), (9, 180)):
            x = cx + math.cos(math.radians(angle)) * r * 0.55
            y = cy + math.sin(math.radians(angle)) * r * 0.55
            draw.text((x, y), str(value), font=face_font, fill=hands, anchor="mm")
    minute_angle = math.radians(minute * 6 - 90)
    hour_angle = math.radians(((hour % 12) + minute / 60) * 30 - 90)
    thick_line(draw, [(cx, cy), (cx + math.cos(hour_angle) * r * 0.45, cy + math.sin(hour_angle) * r * 0.45)],
               hands, r * 0.085)
    thick_line(draw, [(cx, cy), (cx + math.cos(minute_angle) * r * 0.72, cy + math.sin(minute_angle) * r * 0.72)],
               hands, r * 0.05)
    ellipse(draw, cx, cy, r * 0.07, fill=rim)


def paint_sun(draw, cx, cy, r, fill=rgb("#ffc21a")):
    for i in range(8):
        angle = math.radians(i * 45)
        thick_line(draw, [(cx + math.cos(angle) * r * 1.25, cy + math.sin(angle) * r * 1.25),
                          (cx + math.cos(angle) * r * 1.6, cy + math.sin(angle) * r * 1.6)], fill, r * 0.18)
    ellipse(draw, cx, cy, r, fill=fill)


def paint_cloud(draw, cx, cy, w, fill=rgb("#ffffff"), outline=None):
    parts = [(-0.5, 0.1, 0.3), (-0.15, -0.15, 0.38), (0.25, -0.05, 0.32), (0.52, 0.14, 0.24)]
    if outline:
        for dx, dy, rr in parts:
            ellipse(draw, cx + dx * w, cy + dy * w, rr * w + w * 0.03, fill=outline)
        rounded_rect(draw, (cx - 0.8 * w - w * 0.03, cy + 0.02 * w - w * 0.03, cx + 0.76 * w + w * 0.03,
                            cy + 0.38 * w + w * 0.03), 0.18 * w, fill=outline)
    for dx, dy, rr in parts:
        ellipse(draw, cx + dx * w, cy + dy * w, rr * w, fill=fill)
    rounded_rect(draw, (cx - 0.8 * w, cy + 0.02 * w, cx + 0.76 * w, cy + 0.38 * w), 0.18 * w, fill=fill)


def paint_bolt(draw, cx, cy, r, fill=rgb("#ffd21f"), outline=None):
    points = [(0.15, -1.0), (-0.5, 0.1), (-0.02, 0.1), (-0.2, 1.0), (0.5, -0.2), (0.05, -0.2), (0.35, -1.0)]
    draw.polygon([(cx + x * r, cy + y * r) for x, y in points], fill=fill, outline=outline,
                 width=int(r * 0.06) if outline else 1)


def paint_snowflake(draw, cx, cy, r, color):
    for i in range(6):
        angle = math.radians(i * 60 - 90)
        ex, ey = cx + math.cos(angle) * r, cy + math.sin(angle) * r
        thick_line(draw, [(cx, cy), (ex, ey)], color, r * 0.14)
        for side in (-1, 1):
            branch = angle + side * math.radians(40)
            mx, my = cx + math.cos(angle) * r * 0.55, cy + math.sin(angle) * r * 0.55
            thick_line(draw, [(mx, my), (mx + math.cos(branch) * r * 0.35, my + math.sin(branch) * r * 0.35)],
                       color, r * 0.1)


def paint_drop(draw, cx, cy, r, color):
    draw.polygon([(cx, cy - r * 1.6), (cx - r * 0.85, cy - r * 0.1), (cx + r * 0.85, cy - r * 0.1)], fill=color)
    ellipse(draw, cx, cy, r, fill=color)


# -- Picture sets ------------------------------------------------------------------------------------------

COLOURS = [("Red", "#e53935"), ("Orange", "#fb8c00"), ("Yellow", "#fdd835"), ("Green", "#43a047"),
           ("Blue", "#1e88e5"), ("Purple", "#8e24aa"), ("Pink", "#f48fb1"), ("Brown", "#8d5524"),
           ("Black", "#262626"), ("Grey", "#9e9e9e")]
SHAPES = ["Circle", "Square", "Triangle", "Star", "Heart", "Diamond"]


def shapes_and_colours():
    return [("%s %s" % (colour, shape), ("shape", shape, value)) for colour, value in COLOURS for shape in SHAPES]


def clock_times():
    cards = []
    for hour in range(1, 13):
        following = NUMBER_WORDS[hour % 12 + 1]
        name = NUMBER_WORDS[hour]
        for minute, term in ((0, "%s O'Clock" % name), (10, "Ten Past %s" % name),
                             (15, "Quarter Past %s" % name), (30, "Half Past %s" % name),
                             (45, "Quarter to %s" % following)):
            cards.append((term, ("clock", hour, minute)))
    return cards


COUNTED = [("Star", "Stars"), ("Heart", "Hearts"), ("Moon", "Moons"), ("Flower", "Flowers"),
           ("Apple", "Apples"), ("Balloon", "Balloons")]


def counting():
    return [("%s %s" % (NUMBER_WORDS[count], singular if count == 1 else plural), ("count", singular, count))
            for singular, plural in COUNTED for count in range(1, 11)]


def dominoes():
    cards = []
    for low in range(7):
        for high in range(low, 7):
            term = "Double %s" % NUMBER_WORDS[low] if low == high else \
                "%s and %s" % (NUMBER_WORDS[low], NUMBER_WORDS[high])
            cards.append((term, ("domino", low, high)))
    return cards


def dice_pairs():
    cards = []
    for low in range(1, 7):
        for high in range(low, 7):
            term = "Double %s" % NUMBER_WORDS[low] if low == high else \
                "%s and %s" % (NUMBER_WORDS[low], NUMBER_WORDS[high])
            cards.append((term, ("dice", low, high)))
    return cards


WEATHER = ["Sunny", "Cloudy", "Partly Cloudy", "Rainy", "Snowy", "Stormy", "Windy", "Foggy", "Rainbow",
           "Starry Night"]


def weather():
    return [(kind, ("weather", kind)) for kind in WEATHER]


PICTURE_SETS = {
    "shapes-and-colours": shapes_and_colours,
    "clock-times": clock_times,
    "counting": counting,
    "dominoes": dominoes,
    "dice-pairs": dice_pairs,
    "weather": weather,
}


# -- Drawing one card --------------------------------------------------------------------------------------

ROWS = {1: [1], 2: [2], 3: [3], 4: [2, 2], 5: [3, 2], 6: [3, 3], 7: [4, 3], 8: [4, 4], 9: [3, 3, 3], 10: [4, 3, 3]}
BALLOON_COLOURS = ["#e53935", "#1e88e5", "#43a047", "#fdd835", "#8e24aa", "#fb8c00"]


def _draw_counted(draw, thing, count, size):
    rows = ROWS[count]
    cell = size * 0.84 / max(max(rows), len(rows))
    radius = cell * 0.38
    top = size / 2 - cell * len(rows) / 2
    index = 0
    for row_number, in_row in enumerate(rows):
        left = size / 2 - cell * in_row / 2
        for column in range(in_row):
            cx, cy = left + cell * (column + 0.5), top + cell * (row_number + 0.5)
            if thing == "Star":
                paint_shape(draw, "Star", cx, cy, radius, rgb("#fbc02d"), outline=rgb("#e08a00"))
            elif thing == "Heart":
                paint_shape(draw, "Heart", cx, cy, radius, rgb("#e53950"), outline=rgb("#a31530"))
            elif thing == "Moon":
                paint_moon(draw, cx, cy, radius, rgb("#5c6bc0"), CARD_BACKGROUND)
            elif thing == "Flower":
                paint_flower(draw, cx, cy, radius, rgb("#f06292"), rgb("#fdd835"))
            elif thing == "Apple":
                paint_apple(draw, cx, cy + radius * 0.15, radius * 0.85, rgb("#e53935"), rgb("#43a047"),
                            rgb("#6d4c41"))
            elif thing == "Balloon":
                paint_balloon(draw, cx, cy - radius * 0.1, radius,
                              rgb(BALLOON_COLOURS[index % len(BALLOON_COLOURS)]), INK)
            index += 1


def _draw_weather(canvas, kind):
    draw, size = canvas.draw, canvas.w
    c = size / 2
    blue, grey = rgb("#2f80d0"), rgb("#9aa5b1")
    if kind == "Sunny":
        paint_sun(draw, c, c, size * 0.2)
    elif kind == "Cloudy":
        paint_cloud(draw, c - size * 0.1, c - size * 0.12, size * 0.22, fill=rgb("#dfe5ea"), outline=grey)
        paint_cloud(draw, c + size * 0.05, c + size * 0.05, size * 0.28, outline=grey)
    elif kind == "Partly Cloudy":
        paint_sun(draw, c - size * 0.12, c - size * 0.12, size * 0.15)
        paint_cloud(draw, c + size * 0.06, c + size * 0.06, size * 0.26, outline=grey)
    elif kind in ("Rainy", "Snowy", "Stormy"):
        paint_cloud(draw, c, c - size * 0.16, size * 0.28,
                    fill=rgb("#cfd8dc") if kind == "Stormy" else rgb("#ffffff"), outline=grey)
        if kind == "Rainy":
            for i, dx in enumerate((-0.2, -0.05, 0.1, 0.25)):
                paint_drop(draw, c + dx * size, c + size * (0.2 + 0.06 * (i % 2)), size * 0.035, blue)
        elif kind == "Snowy":
            for i, dx in enumerate((-0.22, 0.0, 0.22)):
                paint_snowflake(draw, c + dx * size, c + size * (0.2 + 0.07 * (i % 2)), size * 0.06, blue)
        else:
            paint_bolt(draw, c, c + size * 0.2, size * 0.16, outline=rgb("#d98e00"))
    elif kind == "Windy":
        for i, (dy, length) in enumerate(((-0.18, 0.5), (0.0, 0.62), (0.18, 0.42))):
            y = c + dy * size
            x0 = c - size * 0.32
            x1 = x0 + size * length
            thick_line(draw, [(x0, y), (x1, y)], blue, size * 0.035)
            curl = size * 0.07
            draw.arc((x1 - curl, y - 2 * curl, x1 + curl, y), -90, 180, fill=blue, width=int(size * 0.035))
    elif kind == "Foggy":
        for i in range(5):
            y = c - size * 0.24 + i * size * 0.12
            inset = size * (0.08 if i % 2 else 0.18)
            thick_line(draw, [(size * 0.18 + inset, y), (size * 0.82 - inset * 0.5, y)], grey, size * 0.05)
    elif kind == "Rainbow":
        bands = ["#e53935", "#fb8c00", "#fdd835", "#43a047", "#1e88e5", "#5e35b1"]
        outer = size * 0.36
        band = size * 0.04
        for i, value in enumerate(bands):
            r = outer - i * band
            draw.arc((c - r, c + size * 0.1 - r, c + r, c + size * 0.1 + r), 180, 360, fill=rgb(value),
                     width=int(band) + 1)
        paint_cloud(draw, c - size * 0.3, c + size * 0.1, size * 0.11, outline=grey)
        paint_cloud(draw, c + size * 0.3, c + size * 0.1, size * 0.11, outline=grey)
    elif kind == "Starry Night":
        night = rgb("#1a2350")
        rounded_rect(draw, (size * 0.1, size * 0.1, size * 0.9, size * 0.9), size * 0.12, fill=night)
        paint_moon(draw, c - size * 0.12, c - size * 0.05, size * 0.2, rgb("#ffe082"), night)
        for sx, sy, sr in ((0.68, 0.25, 0.05), (0.75, 0.55, 0.035), (0.58, 0.72, 0.04), (0.3, 0.75, 0.03),
                           (0.82, 0.38, 0.025)):
            draw.polygon(star_points(sx * size, sy * size, sr * size), fill=rgb("#fff3b0"))
    else:
        raise ValueError(kind)


def draw_card(drawing, pixels=CARD_PIXELS):
    """The card's picture as an RGBA image, pixels wide and high."""
    canvas = Canvas(pixels, pixels, CARD_BACKGROUND)
    draw, size = canvas.draw, canvas.w
    kind = drawing[0]
    if kind == "shape":
        paint_shape(draw, drawing[1], size / 2, size / 2, size * 0.3, rgb(drawing[2]), width=size * 0.014)
    elif kind == "clock":
        paint_clock(draw, size / 2, size / 2, size * 0.4, drawing[1], drawing[2])
    elif kind == "count":
        _draw_counted(draw, drawing[1], drawing[2], size)
    elif kind == "domino":
        paint_domino(draw, size / 2, size / 2, size * 0.4, drawing[1], drawing[2])
    elif kind == "dice":
        paint_die(draw, size * 0.29, size * 0.5, size * 0.18, drawing[1])
        paint_die(draw, size * 0.71, size * 0.5, size * 0.18, drawing[2], body=rgb("#e53945"), pip=rgb("#ffffff"))
    elif kind == "weather":
        _draw_weather(canvas, drawing[1])
    else:
        raise ValueError(kind)
    return canvas.result()
