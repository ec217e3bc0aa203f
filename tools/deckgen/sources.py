"""Reads the deck sources in resources-src/ and checks them before anything is drawn.

A deck source is one JSON file per deck in resources-src/decks/, named by the deck name. Which decks an
edition ships in its resources, offers there, serves from the content host or only in staging mode is
written once, in resources-src/editions.json, so that the lists there are the shelf's default orders.
"""

import json
import os
import re
import unicodedata
from dataclasses import dataclass, field

from . import pictures

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOURCES = os.path.join(REPOSITORY, "resources-src")

# Where a deck's contents come from, as the deck manager sees it.
OWNED = "owned"          # a contents package in the resources' "Decks" folder
STORE = "store"          # listed in the resources' deck list, preview archive in "StoreDecks"
DOWNLOAD = "download"    # only in the content host's catalogue
STAGING = "staging"      # only in the content host's staging catalogue
TEMPLATE = "template"    # the custom-deck template in "DeckTemplates"

OFFER_KEYS = {"owned": OWNED, "store": STORE, "download": DOWNLOAD, "stagingOnly": STAGING}

DECK_NAME = re.compile(r"^[A-Za-z0-9]+$")
CARD_IDENTIFIER = re.compile(r"^[a-z0-9]+(-[a-z0-9]+)*$")
VERSION = re.compile(r"^[0-9]+(\.[0-9]+)*$")
HEX_COLOR = re.compile(r"^#[0-9a-fA-F]{6}$")
TEXT_COLOR = re.compile(r"^[0-9]{1,3},[0-9]{1,3},[0-9]{1,3}(,[0-9]{1,3})?$")
STRINGS_ENCODINGS = ("utf-8", "utf-16")


class SourceError(Exception):
    pass


@dataclass
class Edition:
    key: str                      # "word" or "tamlo"
    bundle_identifier: str
    host_folder: str
    offers: dict                  # offer -> list of deck names in shelf order
    new_decks_caption: str

    def deck_identifier(self, name):
        return "%s.Deck.%s" % (self.bundle_identifier, name)

    @property
    def is_tamlo(self):
        return "Tamlo" in self.bundle_identifier


@dataclass
class Deck:
    name: str
    title: str
    description: str
    version: str
    colors: dict
    text_color: str
    dark_shadow: bool
    motif: str
    cards: list                   # (card identifier, term) in source order
    picture_set: str = None       # the name of a drawn picture set, for decks whose cards carry images
    edition: Edition = None
    offer: str = None
    card_aspect_ratio: int = None
    additions: str = None
    strings_encoding: str = "utf-8"
    on_air_words: list = field(default_factory=list)
    minimal_app_version: str = None

    @property
    def deck_type(self):
        return 2 if self.offer == TEMPLATE else 0

    @property
    def has_pictures(self):
        return self.picture_set is not None


def card_identifier(term):
    """A card's identifier names its image file, so it is kept to lower-case letters, digits and dashes."""
    folded = unicodedata.normalize("NFKD", term).encode("ascii", "ignore").decode("ascii").lower()
    folded = folded.replace("'", "")
    return re.sub(r"[^a-z0-9]+", "-", folded).strip("-")


def _require(condition, message):
    if not condition:
        raise SourceError(message)


def _read_json(path):
    try:
        with open(path, encoding="utf-8") as handle:
            return json.load(handle)
    except (OSError, ValueError) as error:
        raise SourceError("%s: %s" % (path, error))


def load_editions(sources=SOURCES):
    data = _read_json(os.path.join(sources, "editions.json"))
    editions = {}
    for key in ("word", "tamlo"):
        entry = data[key]
        offers = {offer: list(entry.get(json_key, [])) for json_key, offer in OFFER_KEYS.items()}
        editions[key] = Edition(key, entry["bundleIdentifier"], entry["hostFolder"], offers,
                                entry["newDecksCaption"])
    return editions, data["template"]


def _load_deck(path, name):
    data = _read_json(path)
    where = os.path.basename(path)
    _require(DECK_NAME.match(name), "%s: a deck name holds letters and digits only" % where)
    for key in ("title", "description", "version", "colors", "textColor", "motif"):
        _require(key in data, "%s: missing \"%s\"" % (where, key))
    _require(VERSION.match(data["version"]), "%s: bad version %r" % (where, data["version"]))
    for key in ("top", "bottom", "accent"):
        _require(HEX_COLOR.match(data["colors"].get(key, "")), "%s: colour \"%s\" must be #rrggbb" % (where, key))
    _require(TEXT_COLOR.match(data["textColor"]), "%s: textColor must be r,g,b" % where)
    encoding = data.get("stringsEncoding", "utf-8")
    _require(encoding in STRINGS_ENCODINGS, "%s: stringsEncoding must be one of %s" % (where, STRINGS_ENCODINGS))

    picture_set = data.get("pictures")
    if picture_set is not None:
        _require("cards" not in data, "%s: a picture deck takes its cards from its picture set" % where)
        _require(picture_set in pictures.PICTURE_SETS, "%s: unknown picture set %r" % (where, picture_set))
        terms = [term for term, _ in pictures.PICTURE_SETS[picture_set]()]
    else:
        terms = list(data.get("cards", []))

    cards, seen = [], {}
    for term in terms:
        _require(isinstance(term, str) and term.strip() == term and term, "%s: bad card term %r" % (where, term))
        identifier = card_identifier(term)
        _require(CARD_IDENTIFIER.match(identifier), "%s: term %r gives no card identifier" % (where, term))
        _require(identifier not in seen, "%s: %r and %r share the card identifier %s"
                 % (where, seen.get(identifier), term, identifier))
        seen[identifier] = term
        cards.append((identifier, term))
    for word in data.get("onAirWords", []):
        _require(word in seen.values(), "%s: the Da Rud word %r is not a card of the deck" % (where, word))

    return Deck(name=name, title=data["title"], description=data["description"], version=data["version"],
                colors=data["colors"], text_color=data["textColor"], dark_shadow=bool(data.get("darkShadow", False)),
                motif=data["motif"], cards=cards, picture_set=picture_set,
                card_aspect_ratio=data.get("cardAspectRatio"), additions=data.get("additions"),
                strings_encoding=encoding, on_air_words=list(data.get("onAirWords", [])),
                minimal_app_version=data.get("minimalAppVersion"))


@dataclass
class Catalogue:
    editions: dict                # "word"/"tamlo" -> Edition
    decks: dict                   # deck name -> Deck
    template: Deck

    def decks_of(self, edition, *offers):
        return [self.decks[name] for offer in offers for name in edition.offers[offer]]


def load(sources=SOURCES):
    """Loads and checks every source; raises SourceError naming the first fault."""
    from . import art  # the motif table lives with the drawing code

    editions, template_name = load_editions(sources)
    folder = os.path.join(sources, "decks")
    files = sorted(name for name in os.listdir(folder) if name.endswith(".json"))
    decks = {name[:-5]: _load_deck(os.path.join(folder, name), name[:-5]) for name in files}

    _require(template_name in decks, "editions.json: the template %s has no source" % template_name)
    template = decks.pop(template_name)
    template.offer = TEMPLATE

    for edition in editions.values():
        for offer, names in edition.offers.items():
            for name in names:
                _require(name in decks, "editions.json: %s lists %s, which has no source" % (edition.key, name))
                deck = decks[name]
                _require(deck.edition is None, "editions.json: %s is listed twice" % name)
                deck.edition, deck.offer = edition, offer
                _require(deck.has_pictures == edition.is_tamlo,
                         "%s: the %s edition's decks %s picture cards"
                         % (name, edition.key, "need" if edition.is_tamlo else "have no"))
    for deck in list(decks.values()) + [template]:
        _require(deck.edition is not None or deck is template, "%s: no edition lists it" % deck.name)
        _require(deck.motif in art.MOTIFS, "%s: unknown motif %r" % (deck.name, deck.motif))
        _require(deck.additions in (None,) + tuple(art.ADDITIONS_STYLES),
                 "%s: unknown additions style %r" % (deck.name, deck.additions))
        _require(deck.offer != OWNED or len(deck.cards) >= 60,
                 "%s: an owned deck needs at least 60 cards, it has %d" % (deck.name, len(deck.cards)))
    return Catalogue(editions, decks, template)
