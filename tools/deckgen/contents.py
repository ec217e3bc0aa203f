"""Writes a deck's "Contents" folder: presentation settings, string tables, artwork, card pictures and look.

Property lists go through plistlib; string tables are written in the text form ("key" = "value";) that the
game reads beside property lists, in UTF-8 or, where a deck asks for it, in UTF-16 with a byte-order mark.
Pictures are not drawn here: every image becomes a job for render.py, so that they can be drawn in parallel.
"""

import os
import plistlib
import shutil

from . import art, pictures
from .draw import BOLD_FONT, SERIF_BOLD_FONT

LANGUAGE = "en"
DEJAVU_COPYRIGHT = "/usr/share/doc/fonts-dejavu-core/copyright"


def write_plist(path, value):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as handle:
        plistlib.dump(value, handle, fmt=plistlib.FMT_XML, sort_keys=True)


def strings_text(table, comment):
    def quote(text):
        return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    lines = ["/* %s */" % comment]
    lines += ["%s = %s;" % (quote(key), quote(value)) for key, value in table]
    return "\n".join(lines) + "\n"


def write_strings(path, table, comment, encoding="utf-8"):
    """table is a list of (key, value) pairs, written in the given order."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    text = strings_text(table, comment)
    data = text.encode("utf-8") if encoding == "utf-8" else text.encode("utf-16")  # "utf-16" adds the BOM
    with open(path, "wb") as handle:
        handle.write(data)


def deck_plist(deck):
    settings = {"ZEQDeckTextColor": deck.text_color, "ZEQDarkShadow": deck.dark_shadow, "ZEQDeckType": deck.deck_type}
    if deck.card_aspect_ratio is not None:
        settings["ZEQCardAspectRatio"] = deck.card_aspect_ratio
    return settings


def card_image_name(identifier):
    return identifier + "." + "png"


def additions_plist(deck):
    style = art.ADDITIONS_STYLES[deck.additions]
    values = dict(style["plist"])
    names = sorted(style["backgrounds"])
    if names:
        # The frames take turns, so that neighbouring cards in the set look different.
        values["CardBackgroundMappings"] = {identifier: names[index % len(names)]
                                            for index, (identifier, _) in enumerate(deck.cards)}
    return values


def write_contents(deck, folder, preview=False):
    """Writes the deck's contents into folder (its "Contents"); answers the image jobs still to draw.

    A preview holds what an offered deck shows before it is obtained: its settings, texts and artwork,
    without cards and look.
    """
    jobs = []
    os.makedirs(folder, exist_ok=True)
    write_plist(os.path.join(folder, "Deck.plist"), deck_plist(deck))
    language = os.path.join(folder, LANGUAGE + ".lproj")
    write_strings(os.path.join(language, "Deck.strings"),
                  [("DeckTitle", deck.title), ("DeckDescription", deck.description)],
                  "Title and description of %s" % deck.name, deck.strings_encoding)

    if deck.deck_type == 2:
        # The template's overlays would be laid over the players' own covers too, so its title is painted into
        # its cover; its back stays without one, for the deck screen shows each custom deck's own title there.
        jobs.append(("template-cover", deck.name, os.path.join(folder, "Cover.png")))
        jobs.append(("template-back", deck.name, os.path.join(folder, "Back.png")))
        return jobs

    jobs.append(("cover", deck.name, os.path.join(folder, "Cover.png")))
    jobs.append(("back", deck.name, os.path.join(folder, "Back.png")))
    jobs.append(("cover-overlay", deck.name, os.path.join(language, "CoverOverlay.png")))
    jobs.append(("back-overlay", deck.name, os.path.join(language, "BackOverlay.png")))
    if preview:
        return jobs

    write_strings(os.path.join(language, "Cards.strings"), deck.cards, "Card terms of %s" % deck.name,
                  deck.strings_encoding)
    cards = os.path.join(folder, "Cards")
    if deck.has_pictures:
        drawings = [drawing for _, drawing in pictures.PICTURE_SETS[deck.picture_set]()]
    else:
        # A word card's picture is its word: the game shows a card's picture wherever it shows the card.
        wide = deck.card_aspect_ratio == 1
        colors = (deck.colors["top"], deck.colors["bottom"], deck.colors["accent"])
        drawings = [("word", term, colors, wide) for _, term in deck.cards]
    for (identifier, _), drawing in zip(deck.cards, drawings):
        jobs.append(("card", drawing, os.path.join(cards, card_image_name(identifier)),
                     os.path.join(cards, "Thumbnails", identifier + "-thumb.png")))
    if deck.additions:
        jobs += write_additions(deck, os.path.join(folder, "Additions"))
    return jobs


def write_additions(deck, folder):
    style = art.ADDITIONS_STYLES[deck.additions]
    values = additions_plist(deck)
    write_plist(os.path.join(folder, "Additions.plist"), values)
    for key in ("CardCopyFontFileName", "DescriptionCopyFontFileName"):
        if key in values:
            source = {"DejaVuSans-Bold.ttf": BOLD_FONT, "DejaVuSerif-Bold.ttf": SERIF_BOLD_FONT}[values[key]]
            shutil.copyfile(source, os.path.join(folder, values[key]))
    if os.path.exists(DEJAVU_COPYRIGHT):
        shutil.copyfile(DEJAVU_COPYRIGHT, os.path.join(folder, "DejaVuFonts-License.txt"))
    jobs = []
    for name, color in sorted(style["backgrounds"].items()):
        jobs.append(("card-background", color, os.path.join(folder, "CardBackgrounds", name + ".png")))
    return jobs
