#!/usr/bin/env python3
"""Checks the generated decks in the resources folder and the content host's folder as the game reads them.

    test_assets.py --resources <build>/resources --content-host <build>/content-host [--base-url URL]
"""

import argparse
import codecs
import io
import json
import os
import plistlib
import re
import shutil
import sys
import tempfile
import unittest
import zipfile
from urllib.parse import urlsplit

from PIL import Image

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TOOLS)

from deckgen import contents, sources  # noqa: E402

EDITIONS = {"net.brovix.Brovix": {"folder": "brovix", "cover": (476, 736), "owned_at_least": 8},
            "net.brovix.BrovixTamlo": {"folder": "tamlo", "cover": (496, 692), "owned_at_least": 3}}
BACK_SIZE = (600, 360)
CARD_SIZE, THUMBNAIL_SIZE = (640, 640), (180, 180)
# Word cards of decks with full-screen cards ("ZEQCardAspectRatio" 1) are as wide as a phone held sideways.
WIDE_CARD_SIZE, WIDE_THUMBNAIL_SIZE = (1136, 640), (319, 180)
DECK_NAME = re.compile(r"^[A-Za-z0-9]+$")
CARD_IDENTIFIER = re.compile(r"^[a-z0-9]+(-[a-z0-9]+)*$")
VERSION = re.compile(r"^[0-9]+(\.[0-9]+)*$")
COLOR = re.compile(r"^[0-9]{1,3},[0-9]{1,3},[0-9]{1,3}(,[0-9]{1,3})?$")
INSETS = re.compile(r"^\{-?[0-9.]+, -?[0-9.]+, -?[0-9.]+, -?[0-9.]+\}$")

OPTIONS = argparse.Namespace(resources=None, content_host=None, base_url="http://127.0.0.1:8765/")


# -- Readers, written from the formats and independent of the generator -------------------------------

def decode_strings(data):
    for bom, codec in ((codecs.BOM_UTF8, "utf-8"), (codecs.BOM_UTF16_LE, "utf-16-le"),
                       (codecs.BOM_UTF16_BE, "utf-16-be")):
        if data.startswith(bom):
            return data[len(bom):].decode(codec)
    return data.decode("utf-8")


def parse_strings(data):
    """A string table in its text form ("key" = "value"; with comments) or as a property list."""
    if data.startswith(b"bplist") or data.lstrip().startswith(b"<?xml"):
        return plistlib.loads(data)
    text, index, table = decode_strings(data), 0, {}
    escapes = {'"': '"', "\\": "\\", "n": "\n", "t": "\t", "r": "\r", "'": "'"}

    def skip():
        nonlocal index
        while index < len(text):
            if text[index].isspace():
                index += 1
            elif text.startswith("/*", index):
                end = text.find("*/", index + 2)
                if end < 0:
                    raise ValueError("unterminated comment")
                index = end + 2
            elif text.startswith("//", index):
                end = text.find("\n", index)
                index = len(text) if end < 0 else end + 1
            else:
                return

    def quoted():
        nonlocal index
        if text[index] != '"':
            raise ValueError("expected a quoted string at %d: %r" % (index, text[index:index + 20]))
        index += 1
        result = []
        while True:
            if index >= len(text):
                raise ValueError("unterminated string")
            char = text[index]
            if char == '"':
                index += 1
                return "".join(result)
            if char == "\\":
                result.append(escapes[text[index + 1]])
                index += 2
            else:
                result.append(char)
                index += 1

    def expect(char):
        nonlocal index
        skip()
        if text[index:index + 1] != char:
            raise ValueError("expected %r at %d" % (char, index))
        index += 1

    while True:
        skip()
        if index >= len(text):
            return table
        key = quoted()
        expect("=")
        skip()
        table[key] = quoted()
        expect(";")


def read_json(path):
    with open(path, encoding="utf-8") as handle:
        return json.load(handle)


def read_plist(path):
    with open(path, "rb") as handle:
        return plistlib.load(handle)


def image_size(path_or_data):
    source = io.BytesIO(path_or_data) if isinstance(path_or_data, bytes) else path_or_data
    with Image.open(source) as image:
        assert image.format == "PNG", path_or_data
        return image.size


# Where the shelf's deck cell lays its "NEW" badge over a cover, in the cell's points: the star of the badge
# (radius 23, one more for its edge) around the middle of its 50-point frame at (95, 0), and the cover
# thumbnail fitted into the 119 x 187 preview at (14, 3). Thumbnails of a phone: 138 x 217 in the word
# edition, 124 x 173 in the Tamlo edition.
BADGE_CENTRE, BADGE_RADIUS = (120.0, 25.0), 24.0
PREVIEW_FRAME = (14.0, 3.0, 119.0, 187.0)
PHONE_THUMBNAIL = {False: (138.0, 217.0), True: (124.0, 173.0)}


def inked_points_under_badge(overlay_data, tamlo):
    """The pixels of a cover overlay that the shelf's "NEW" badge would lie on and that carry ink."""
    with Image.open(io.BytesIO(overlay_data)) as opened:
        overlay = opened.convert("RGBA")
    width, height = overlay.size
    thumbnail_w, thumbnail_h = PHONE_THUMBNAIL[tamlo]
    x, y, w, h = PREVIEW_FRAME
    scale = min(w / thumbnail_w, h / thumbnail_h)
    shown_w, shown_h = thumbnail_w * scale, thumbnail_h * scale
    left, top = x + (w - shown_w) / 2, y + (h - shown_h) / 2
    alpha = overlay.getchannel("A").load()
    inked = []
    for py in range(height):
        cell_y = top + (py + 0.5) / height * shown_h
        if cell_y > BADGE_CENTRE[1] + BADGE_RADIUS:
            break
        for px in range(width):
            cell_x = left + (px + 0.5) / width * shown_w
            if (cell_x - BADGE_CENTRE[0]) ** 2 + (cell_y - BADGE_CENTRE[1]) ** 2 <= BADGE_RADIUS ** 2 and alpha[px, py] > 24:
                inked.append((px, py))
    return inked


def owned_packages(bundle_identifier):
    folder = os.path.join(OPTIONS.resources, "Decks")
    prefix = bundle_identifier + ".Deck."
    return sorted(name for name in os.listdir(folder) if name.startswith(prefix))


def store_list(bundle_identifier):
    return read_plist(os.path.join(OPTIONS.resources, "StoreDecks", bundle_identifier + ".Decks.plist"))


def catalogue(bundle_identifier, staging):
    name = "%s.Decks%s.plist" % (bundle_identifier, "-Staging" if staging else "")
    return read_plist(os.path.join(OPTIONS.content_host, EDITIONS[bundle_identifier]["folder"], name))


def hosted_file(url):
    """The file of the content host's folder that serves the address."""
    assert url.startswith(OPTIONS.base_url), url
    path = urlsplit(url).path[len(urlsplit(OPTIONS.base_url).path):]
    return os.path.join(OPTIONS.content_host, *path.split("/"))


def safe_names(archive):
    for name in archive.namelist():
        assert not name.startswith("/") and ".." not in name.split("/"), name


# -- Shared checks of one deck's contents -------------------------------------------------------------------

class ContentsChecks:
    def check_deck_plist(self, settings, deck_type=0):
        self.assertIsInstance(settings["ZEQDeckTextColor"], str)
        self.assertRegex(settings["ZEQDeckTextColor"], COLOR)
        self.assertIsInstance(settings["ZEQDarkShadow"], bool)
        self.assertIs(type(settings["ZEQDeckType"]), int)
        self.assertEqual(settings["ZEQDeckType"], deck_type)
        if "ZEQCardAspectRatio" in settings:
            self.assertIs(type(settings["ZEQCardAspectRatio"]), int)
        self.assertLessEqual(set(settings), {"ZEQDeckTextColor", "ZEQDarkShadow", "ZEQDeckType", "ZEQCardAspectRatio"})

    def check_deck_strings(self, table):
        self.assertEqual(set(table), {"DeckTitle", "DeckDescription"})
        self.assertTrue(table["DeckTitle"] and table["DeckDescription"])

    def check_card_strings(self, table, at_least):
        self.assertGreaterEqual(len(table), at_least)
        for identifier, term in table.items():
            self.assertRegex(identifier, CARD_IDENTIFIER)
            self.assertTrue(term.strip())

    def check_artwork(self, read_size, cover_size):
        self.assertEqual(read_size("Cover.png"), cover_size)
        self.assertEqual(read_size("Back.png"), BACK_SIZE)
        self.assertEqual(read_size("en.lproj/CoverOverlay.png"), cover_size)
        self.assertEqual(read_size("en.lproj/BackOverlay.png"), BACK_SIZE)

    def check_card_pictures(self, read, cards, tamlo, wide):
        """Every card has its picture and a thumbnail 180 pixels high; a word card's picture carries its word.

        The game crops a card's picture to the frame it shows it in: to 4:3 in the results and, for wide cards,
        on a tablet. The word must lie inside what that crop keeps, and each card's picture is its own.
        """
        card_size, thumbnail_size = (WIDE_CARD_SIZE, WIDE_THUMBNAIL_SIZE) if wide else (CARD_SIZE, THUMBNAIL_SIZE)
        seen = {}
        for identifier in cards:
            data = read("Cards/%s.png" % identifier)
            self.assertEqual(image_size(data), card_size, identifier)
            self.assertEqual(image_size(read("Cards/Thumbnails/%s-thumb.png" % identifier)), thumbnail_size, identifier)
            self.assertNotIn(data, seen, "%s has the picture of %s" % (identifier, seen.get(data)))
            seen[data] = identifier
            if tamlo:
                continue
            with Image.open(io.BytesIO(data)) as opened:
                grey = opened.convert("L")
            width, height = grey.size
            kept = min(width, height * 4 // 3)
            box = ((width - kept) // 2, (height - kept * 3 // 4) // 2, (width + kept) // 2, (height + kept * 3 // 4) // 2)
            # Dark pixels between the bands of the deck's colour at the top and the bottom (a dark deck has dark
            # bands) are the word's ink.
            band = height * 8 // 100
            ink = grey.point(lambda value: 255 if value < 100 else 0)
            ink.paste(0, (0, 0, width, band))
            ink.paste(0, (0, height - band, width, height))
            inked = ink.getbbox()
            self.assertIsNotNone(inked, "the card %s shows no word" % identifier)
            self.assertTrue(box[0] <= inked[0] and box[1] <= inked[1] and inked[2] <= box[2] and inked[3] <= box[3],
                            "the word of %s (%s) reaches out of the part a 4:3 frame keeps (%s)" % (identifier, inked, box))
            share = sum(ink.crop(inked).histogram()[255:]) / float(width * height)
            self.assertGreater(share, 0.01, "the word of %s is hardly there" % identifier)

    def check_title_leaves_badge_corner(self, read, tamlo):
        inked = inked_points_under_badge(read("en.lproj/CoverOverlay.png"), tamlo)
        self.assertEqual(len(inked), 0, "the title reaches under the NEW badge, e.g. at %s" % (inked[:3],))

    def check_optional_entry_keys(self, entry):
        self.assertLessEqual(set(entry), {"DeckIdentifier", "ContentVersion", "StoreContentVersion", "DownloadContentsURL",
                                          "StoreContentsURL", "AllowInstallingUntilDate", "AllowPlayingUntilDate",
                                          "DisplayAfterDate", "MinimalAppVersion"})
        for key in ("StoreContentVersion", "MinimalAppVersion"):
            if key in entry:
                self.assertRegex(entry[key], VERSION)
        for key in ("AllowInstallingUntilDate", "AllowPlayingUntilDate"):
            if key in entry:
                self.assertRegex(entry[key], r"^[0-9]{4}-[0-9]{2}-[0-9]{2}$")
        if "DisplayAfterDate" in entry:
            self.assertRegex(entry["DisplayAfterDate"], r"^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$")


class ResourcesTests(unittest.TestCase, ContentsChecks):
    def test_each_edition_ships_its_owned_decks_in_its_default_order(self):
        every = set(os.listdir(os.path.join(OPTIONS.resources, "Decks")))
        for bundle_identifier, edition in EDITIONS.items():
            with self.subTest(edition=bundle_identifier):
                packages = owned_packages(bundle_identifier)
                self.assertGreaterEqual(len(packages), edition["owned_at_least"])
                every -= set(packages)
                with open(os.path.join(OPTIONS.resources, bundle_identifier + ".OwnedDeckOrder.txt"), "rb") as handle:
                    text = handle.read().decode("utf-8")
                self.assertFalse(text.endswith("\n"), "a trailing line break reads as an empty entry")
                self.assertEqual(sorted(text.split("\n")), packages)
        self.assertEqual(every, set(), "packages that belong to no edition")

    def test_owned_packages_hold_complete_contents(self):
        for bundle_identifier, edition in EDITIONS.items():
            for identifier in owned_packages(bundle_identifier):
                with self.subTest(deck=identifier):
                    package = os.path.join(OPTIONS.resources, "Decks", identifier)
                    self.assertEqual(sorted(os.listdir(package)), ["ContentInfo.plist", "Contents"])
                    info = read_plist(os.path.join(package, "ContentInfo.plist"))
                    self.assertEqual(info["IAPProductIdentifier"], identifier)
                    self.assertRegex(info["ContentVersion"], VERSION)
                    self.assertNotEqual(info["ContentVersion"].strip("0."), "", "version 0.0 installs nothing")
                    self.assertRegex(identifier.split(".")[-1], DECK_NAME)
                    self.check_package_contents(os.path.join(package, "Contents"), edition,
                                                tamlo="Tamlo" in bundle_identifier)

    def check_package_contents(self, folder, edition, tamlo):
        self.check_deck_plist(read_plist(os.path.join(folder, "Deck.plist")))

        def read(name):
            with open(os.path.join(folder, name), "rb") as handle:
                return handle.read()
        self.check_deck_strings(parse_strings(read("en.lproj/Deck.strings")))
        cards = parse_strings(read("en.lproj/Cards.strings"))
        self.check_card_strings(cards, 60)
        self.check_artwork(lambda name: image_size(os.path.join(folder, name)), edition["cover"])
        self.check_title_leaves_badge_corner(read, tamlo)
        wide = read_plist(os.path.join(folder, "Deck.plist")).get("ZEQCardAspectRatio") == 1
        self.check_card_pictures(read, cards, tamlo, wide)
        self.assertEqual(len(os.listdir(os.path.join(folder, "Cards"))), len(cards) + 1)
        if os.path.isdir(os.path.join(folder, "Additions")):
            self.check_additions(os.path.join(folder, "Additions"), cards)

    def check_additions(self, folder, cards):
        look = read_plist(os.path.join(folder, "Additions.plist"))
        for prefix in ("CardCopy", "DescriptionCopy"):
            if prefix + "FontFileName" in look:
                self.assertTrue(os.path.isfile(os.path.join(folder, look[prefix + "FontFileName"])))
                self.assertIsInstance(look[prefix + "FontName"], str)
                for idiom in ("Phone", "Pad"):
                    self.assertIsInstance(look[prefix + "FontSize" + idiom], (int, float))
        mappings = look.get("CardBackgroundMappings", {})
        if mappings:
            self.assertEqual(set(mappings), set(cards))
            names = {os.path.splitext(name)[0] for name in os.listdir(os.path.join(folder, "CardBackgrounds"))}
            self.assertLessEqual(set(mappings.values()), names)
            self.assertRegex(look["CardBackgroundCommonResizingEdgeInset"], INSETS)
            for name, insets in look.get("CardBackgroundResizingEdgeInsets", {}).items():
                self.assertIn(name, names)
                self.assertRegex(insets, INSETS)

    def test_store_decks_list_their_previews(self):
        for bundle_identifier, edition in EDITIONS.items():
            with self.subTest(edition=bundle_identifier):
                entries = store_list(bundle_identifier)["Decks"]
                self.assertGreaterEqual(len(entries), 4 if "Tamlo" not in bundle_identifier else 1)
                for entry in entries:
                    self.assertTrue(entry["DeckIdentifier"].startswith(bundle_identifier + ".Deck."))
                    self.assertRegex(entry["ContentVersion"], VERSION)
                    self.check_optional_entry_keys(entry)
                    preview = urlsplit(entry["StoreContentsURL"]).path.split("/")[-1]
                    self.assertTrue(entry["DownloadContentsURL"].startswith(OPTIONS.base_url))
                    with zipfile.ZipFile(os.path.join(OPTIONS.resources, "StoreDecks", preview)) as archive:
                        self.check_preview_archive(archive, edition, "Tamlo" in bundle_identifier)

    def check_preview_archive(self, archive, edition, tamlo):
        self.assertIsNone(archive.testzip())
        safe_names(archive)
        self.check_deck_plist(plistlib.loads(archive.read("Deck.plist")))
        self.check_deck_strings(parse_strings(archive.read("en.lproj/Deck.strings")))
        self.check_artwork(lambda name: image_size(archive.read(name)), edition["cover"])
        self.check_title_leaves_badge_corner(archive.read, tamlo)

    def test_template_is_a_custom_deck_without_overlays(self):
        folder = os.path.join(OPTIONS.resources, "DeckTemplates", "BuildYourOwn", "Contents")
        self.check_deck_plist(read_plist(os.path.join(folder, "Deck.plist")), deck_type=2)
        with open(os.path.join(folder, "en.lproj", "Deck.strings"), "rb") as handle:
            self.check_deck_strings(parse_strings(handle.read()))
        self.assertEqual(image_size(os.path.join(folder, "Cover.png")), EDITIONS["net.brovix.Brovix"]["cover"])
        self.assertEqual(image_size(os.path.join(folder, "Back.png")), BACK_SIZE)
        self.assertEqual(sorted(os.listdir(os.path.join(folder, "en.lproj"))), ["Deck.strings"])


class ContentHostTests(unittest.TestCase, ContentsChecks):
    def test_catalogues_point_into_the_content_host(self):
        for bundle_identifier in EDITIONS:
            for staging in (False, True):
                with self.subTest(edition=bundle_identifier, staging=staging):
                    root = catalogue(bundle_identifier, staging)
                    self.assertTrue(os.path.isfile(hosted_file(root["NewDecksArtworkURL"])))
                    for entry in root["Decks"]:
                        self.assertTrue(entry["DeckIdentifier"].startswith(bundle_identifier + ".Deck."))
                        self.assertRegex(entry["DeckIdentifier"].split(".")[-1], DECK_NAME)
                        self.assertRegex(entry["ContentVersion"], VERSION)
                        self.check_optional_entry_keys(entry)
                        for key in ("DownloadContentsURL", "StoreContentsURL"):
                            with zipfile.ZipFile(hosted_file(entry[key])) as archive:
                                self.assertIsNone(archive.testzip())
                                safe_names(archive)
                                self.assertIn("Deck.plist", archive.namelist())

    def test_staging_catalogue_adds_to_the_normal_one(self):
        for bundle_identifier in EDITIONS:
            with self.subTest(edition=bundle_identifier):
                normal = catalogue(bundle_identifier, False)["Decks"]
                staged = catalogue(bundle_identifier, True)["Decks"]
                self.assertEqual(staged[:len(normal)], normal)

    def test_fresh_start_offers_decks_to_download(self):
        for bundle_identifier in EDITIONS:
            with self.subTest(edition=bundle_identifier):
                local = set(owned_packages(bundle_identifier))
                local |= {entry["DeckIdentifier"] for entry in store_list(bundle_identifier)["Decks"]}
                remote = [entry["DeckIdentifier"] for entry in catalogue(bundle_identifier, False)["Decks"]]
                self.assertGreaterEqual(len(set(remote) - local), 2)

    def test_full_archives_hold_playable_contents(self):
        for bundle_identifier, edition in EDITIONS.items():
            for entry in catalogue(bundle_identifier, True)["Decks"]:
                with self.subTest(deck=entry["DeckIdentifier"]), \
                        zipfile.ZipFile(hosted_file(entry["DownloadContentsURL"])) as archive:
                    names = archive.namelist()
                    self.check_deck_plist(plistlib.loads(archive.read("Deck.plist")))
                    self.check_artwork(lambda name: image_size(archive.read(name)), edition["cover"])
                    self.check_title_leaves_badge_corner(archive.read, "Tamlo" in bundle_identifier)
                    cards = parse_strings(archive.read("en.lproj/Cards.strings"))
                    self.check_card_strings(cards, 10)
                    wide = plistlib.loads(archive.read("Deck.plist")).get("ZEQCardAspectRatio") == 1
                    self.check_card_pictures(archive.read, cards, "Tamlo" in bundle_identifier, wide)
                    # Folders come before what they hold, for extractors that do not make parent folders.
                    for index, name in enumerate(names):
                        if "/" in name.rstrip("/"):
                            self.assertIn(name.rsplit("/", 1 if not name.endswith("/") else 2)[0] + "/", names[:index])

    def test_resources_previews_are_the_hosted_previews(self):
        for bundle_identifier in EDITIONS:
            for entry in store_list(bundle_identifier)["Decks"]:
                with self.subTest(deck=entry["DeckIdentifier"]):
                    hosted = hosted_file(entry["StoreContentsURL"])
                    local = os.path.join(OPTIONS.resources, "StoreDecks", os.path.basename(hosted))
                    with open(hosted, "rb") as one, open(local, "rb") as other:
                        self.assertEqual(one.read(), other.read())

    def test_new_decks_artwork_is_one_button_image(self):
        for bundle_identifier in EDITIONS:
            with self.subTest(edition=bundle_identifier), \
                    zipfile.ZipFile(hosted_file(catalogue(bundle_identifier, False)["NewDecksArtworkURL"])) as archive:
                self.assertEqual(archive.namelist(), ["NewDecksButton@2x.png"])
                self.assertEqual(image_size(archive.read("NewDecksButton@2x.png")), (640, 102))

    def test_word_lists_name_cards_of_their_decks(self):
        lists = [(os.path.join(OPTIONS.content_host, "brovix-onair", name), "net.brovix.Brovix.Deck." + name[:-4])
                 for name in os.listdir(os.path.join(OPTIONS.content_host, "brovix-onair"))]
        lists.append((os.path.join(OPTIONS.content_host, "s", "k8wq2ntf5vyrb7e", "Wumbleford.txt"),
                      "net.brovix.BrovixTamlo.Deck.Wumbleford"))
        for path, identifier in lists:
            with self.subTest(deck=identifier):
                with open(os.path.join(OPTIONS.resources, "Decks", identifier, "Contents", "en.lproj",
                                       "Cards.strings"), "rb") as handle:
                    terms = set(parse_strings(handle.read()).values())
                with open(path, encoding="utf-8") as handle:
                    words = handle.read().splitlines()
                self.assertTrue(words)
                self.assertLessEqual(set(words), terms)


class GeneratorTests(unittest.TestCase):
    def test_string_tables_read_back_in_both_encodings(self):
        table = [("plain", "Hot Dog"), ("quote", 'Say "cheese"'), ("backslash", "a\\b"), ("apostrophe", "Bird's Nest"),
                 ("line", "two\nlines"), ("accent", "Crème brûlée"), ("comment", "/* not a comment */")]
        for encoding in ("utf-8", "utf-16"):
            with self.subTest(encoding=encoding), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "Cards.strings")
                contents.write_strings(path, table, "Terms", encoding)
                with open(path, "rb") as handle:
                    self.assertEqual(parse_strings(handle.read()), dict(table))

    def test_faulty_sources_are_refused(self):
        def fewer_cards(decks, editions):
            decks["FoodAndDrink"]["cards"] = decks["FoodAndDrink"]["cards"][:59]

        def clashing_identifiers(decks, editions):
            decks["FoodAndDrink"]["cards"] += ["Corn-on-the Cob"]

        def unknown_motif(decks, editions):
            decks["FoodAndDrink"]["motif"] = "unicycle"

        def missing_source(decks, editions):
            editions["word"]["download"].append("Nowhere")

        def pictures_in_word_edition(decks, editions):
            del decks["FoodAndDrink"]["cards"]
            decks["FoodAndDrink"]["pictures"] = "weather"

        def stray_da_rud_word(decks, editions):
            decks["Animals"]["onAirWords"].append("Unicorn")

        cases = [(fewer_cards, "at least 60 cards"), (clashing_identifiers, "share the card identifier"),
                 (unknown_motif, "unknown motif"), (missing_source, "has no source"),
                 (pictures_in_word_edition, "have no picture cards"), (stray_da_rud_word, "not a card of the deck")]
        for change, message in cases:
            with self.subTest(case=change.__name__), tempfile.TemporaryDirectory() as folder:
                shutil.copytree(sources.SOURCES, folder, dirs_exist_ok=True)
                decks_folder = os.path.join(folder, "decks")
                decks = {name[:-5]: read_json(os.path.join(decks_folder, name)) for name in os.listdir(decks_folder)}
                editions = read_json(os.path.join(folder, "editions.json"))
                change(decks, editions)
                for name, value in decks.items():
                    with open(os.path.join(decks_folder, name + ".json"), "w", encoding="utf-8") as handle:
                        json.dump(value, handle)
                with open(os.path.join(folder, "editions.json"), "w", encoding="utf-8") as handle:
                    json.dump(editions, handle)
                with self.assertRaisesRegex(sources.SourceError, message):
                    sources.load(folder)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--resources", required=True)
    parser.add_argument("--content-host", required=True)
    parser.add_argument("--base-url", default=OPTIONS.base_url)
    arguments, rest = parser.parse_known_args()
    OPTIONS.resources, OPTIONS.content_host = arguments.resources, arguments.content_host
    OPTIONS.base_url = arguments.base_url if arguments.base_url.endswith("/") else arguments.base_url + "/"
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
