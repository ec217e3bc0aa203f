"""Small drawing helpers over PIL shared by the deck artwork and the picture cards.

PIL draws polygons and ellipses without anti-aliasing, so every picture is drawn at SUPERSAMPLE times its
final size and scaled down once at the end. Coordinates handed to the helpers are in the large canvas.
"""

import math
import os

from PIL import Image, ImageDraw, ImageFilter, ImageFont

SUPERSAMPLE = 2
FONT_FOLDER = "/usr/share/fonts/truetype/dejavu"
BOLD_FONT = os.path.join(FONT_FOLDER, "DejaVuSans-Bold.ttf")
SERIF_BOLD_FONT = os.path.join(FONT_FOLDER, "DejaVuSerif-Bold.ttf")


def rgb(hex_color, alpha=255):
    value = hex_color.lstrip("#")
    return (int(value[0:2], 16), int(value[2:4], 16), int(value[4:6], 16), alpha)


def text_rgb(triple, alpha=255):
    """The deck text colour, written as "r,g,b" in the deck's property list."""
    parts = [int(part) for part in triple.split(",")]
    return (parts[0], parts[1], parts[2], parts[3] if len(parts) > 3 else alpha)


def mix(color_a, color_b, amount):
    return tuple(round(a + (b - a) * amount) for a, b in zip(color_a, color_b))


class Canvas:
    """An RGBA picture drawn large and handed back at its final size."""

    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width, self.height = width, height
        # An opaque picture is drawn without an alpha channel: quicker, and what its PNG file holds anyway.
        self.opaque = len(fill) == 3 or fill[3] == 255
        self.s = SUPERSAMPLE
        self.image = Image.new("RGB" if self.opaque else "RGBA", (width * self.s, height * self.s), fill[:3] if
                               self.opaque else fill)
        self.draw = ImageDraw.Draw(self.image)

    @property
    def w(self):
        return self.image.width

    @property
    def h(self):
        return self.image.height

    def layer(self):
        return Image.new("RGBA", self.image.size, (0, 0, 0, 0))

    def _composite(self, layer, dest=(0, 0)):
        if self.opaque:
            self.image.paste(layer, dest, layer)
        else:
            self.image.alpha_composite(layer, dest=dest)

    def paste_layer(self, layer, blur=0):
        """Lays the layer over the picture, blurred first when asked (only where it has pixels, for speed)."""
        if blur:
            box = layer.getbbox()
            if box is None:
                return
            margin = int(blur * 3)
            box = (max(0, box[0] - margin), max(0, box[1] - margin),
                   min(layer.width, box[2] + margin), min(layer.height, box[3] + margin))
            part = layer.crop(box).filter(ImageFilter.GaussianBlur(blur))
            self._composite(part, box[:2])
        else:
            self._composite(layer)
        self.draw = ImageDraw.Draw(self.image)

    def result(self):
        if self.opaque:
            return self.image.reduce(self.s)
        # Scaling premultiplied pixels keeps transparent edges from turning dark.
        return self.image.convert("RGBa").reduce(self.s).convert("RGBA")


def vertical_gradient(size, top, bottom):
    mask = Image.linear_gradient("L").resize(size)
    return Image.composite(Image.new("RGBA", size, bottom), Image.new("RGBA", size, top), mask)


def ellipse(draw, cx, cy, rx, ry=None, fill=None, outline=None, width=1):
    ry = rx if ry is None else ry
    draw.ellipse((cx - rx, cy - ry, cx + rx, cy + ry), fill=fill, outline=outline, width=int(width))


def rounded_rect(draw, box, radius, fill=None, outline=None, width=1):
    draw.rounded_rectangle(tuple(box), radius=radius, fill=fill, outline=outline, width=int(width))


def star_points(cx, cy, outer, inner=None, points=5, rotation=-90):
    inner = outer * 0.45 if inner is None else inner
    result = []
    for i in range(points * 2):
        radius = outer if i % 2 == 0 else inner
        angle = math.radians(rotation + i * 180 / points)
        result.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return result


def heart_points(cx, cy, size, steps=72):
    # The classic heart curve, scaled so that the heart is about 2 * size wide.
    result = []
    for i in range(steps):
        t = 2 * math.pi * i / steps
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        result.append((cx + x * size / 17, cy - y * size / 17 - size * 0.1))
    return result


def regular_polygon(cx, cy, radius, sides, rotation=-90):
    return [(cx + radius * math.cos(math.radians(rotation + i * 360 / sides)),
             cy + radius * math.sin(math.radians(rotation + i * 360 / sides))) for i in range(sides)]


def lens_points(x0, y0, x1, y1, bulge, steps=24):
    """A leaf-like lens between two points whose sides bow out by bulge."""
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    nx, ny = -dy / length, dx / length
    side_a, side_b = [], []
    for i in range(steps + 1):
        t = i / steps
        offset = bulge * math.sin(math.pi * t)
        px, py = x0 + dx * t, y0 + dy * t
        side_a.append((px + nx * offset, py + ny * offset))
        side_b.append((px - nx * offset, py - ny * offset))
    return side_a + side_b[::-1]


def thick_line(draw, points, fill, width):
    draw.line(points, fill=fill, width=int(width), joint="curve")
    radius = width / 2
    for x, y in (points[0], points[-1]):
        ellipse(draw, x, y, radius, fill=fill)


def font(size, path=BOLD_FONT):
    return ImageFont.truetype(path, int(size))


def _wrap(text, face, max_width, draw):
    lines, current = [], ""
    for word in text.split():
        trial = word if not current else current + " " + word
        if draw.textlength(trial, font=face) <= max_width or not current:
            current = trial
        else:
            lines.append(current)
            current = word
    if current:
        lines.append(current)
    return lines


def fit_text(text, max_width, max_height, max_size, min_size, path=BOLD_FONT, max_lines=3):
    """The largest font (and its lines) that shows the whole text inside the box."""
    probe = ImageDraw.Draw(Image.new("L", (1, 1)))
    size = max_size
    while True:
        face = font(size, path)
        lines = _wrap(text, face, max_width, probe)
        line_height = size * 1.15
        widest = max(probe.textlength(line, font=face) for line in lines)
        if (widest <= max_width and len(lines) <= max_lines and line_height * len(lines) <= max_height) \
                or size <= min_size:
            return face, lines, line_height
        size = max(min_size, int(size * 0.92))


def draw_text_block(canvas, text, box, color, max_size, min_size, shadow=True, path=BOLD_FONT, max_lines=3):
    """Centres the text in the box, with a soft dark shadow when asked for."""
    x0, y0, x1, y1 = box
    face, lines, line_height = fit_text(text, x1 - x0, y1 - y0, max_size, min_size, path, max_lines)
    total = line_height * len(lines)
    top = y0 + (y1 - y0 - total) / 2
    size = face.size

    def put(target_draw, dx, dy, fill):
        for index, line in enumerate(lines):
            width = target_draw.textlength(line, font=face)
            target_draw.text((x0 + (x1 - x0 - width) / 2 + dx, top + index * line_height + dy), line,
                             font=face, fill=fill)

    if shadow:
        layer = canvas.layer()
        put(ImageDraw.Draw(layer), 0, size * 0.06, (0, 0, 0, 150))
        canvas.paste_layer(layer, blur=size * 0.06)
    put(canvas.draw, 0, 0, color)
