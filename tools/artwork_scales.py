"""Writes drawn artwork into the application's resources at both of the game's scales.

Each picture is "<name>.png" at 1 pixel per point and "<name>@2x.png" at 2. It is drawn larger
than it is written (by `supersampling`) and reduced, for smooth edges; pictures named in `soften`
are blurred by that many points after drawing.
"""

import os

from PIL import Image, ImageDraw, ImageFilter


def write_at_both_scales(output, artwork, supersampling, soften=None):
    """artwork: name -> ((width, height) in points, draw(ImageDraw, pixels per point))."""
    soften = soften or {}
    os.makedirs(output, exist_ok=True)
    for name, ((w, h), draw) in artwork.items():
        for scale, suffix in ((1, ""), (2, "@2x")):
            factor = scale * supersampling
            big = Image.new("RGBA", (w * factor, h * factor), (0, 0, 0, 0))
            draw(ImageDraw.Draw(big), factor)
            if name in soften:
                big = big.filter(ImageFilter.GaussianBlur(soften[name] * factor))
            image = big.resize((w * scale, h * scale), Image.LANCZOS)
            image.save(os.path.join(output, "%s%s.png" % (name, suffix)))
