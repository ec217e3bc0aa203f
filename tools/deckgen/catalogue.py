"""Deck-list entries, as the content host's catalogue and the resources' deck list both carry them.

Every deck an edition offers has two archives in the edition's folder of the content host: "decks/<name>.zip"
(its full contents) and "decks/<name>-Preview.zip" (what the shelf shows before the deck is obtained). The
resources' deck list names the same addresses, so that a deck offered from the resources is obtained from
the content host; its preview archive ships in "StoreDecks" under the last component of its address.
"""

import posixpath
from urllib.parse import urljoin, urlsplit

DEFAULT_BASE_URL = "http://127.0.0.1:8765/"
ARTWORK_ARCHIVE = "NewDecksButton.zip"
ARTWORK_IMAGE = "NewDecksButton@2x.png"

# Decks that are shown in staging mode only carry dates that have already begun and will not end soon, so
# that the staging catalogue also carries the date keys.
STAGING_DISPLAY_AFTER = "2020-01-01T00:00:00Z"
STAGING_PLAYING_UNTIL = "2099-12-31"


def normalized_base_url(base_url):
    parts = urlsplit(base_url)
    if parts.scheme not in ("http", "https") or not parts.netloc:
        raise ValueError("the content host's address must be an http or https URL: %r" % base_url)
    return base_url if base_url.endswith("/") else base_url + "/"


def archive_path(edition, name, preview):
    return posixpath.join(edition.host_folder, "decks", archive_name(name, preview))


def archive_name(name, preview):
    return "%s%s.zip" % (name, "-Preview" if preview else "")


def artwork_path(edition):
    return posixpath.join(edition.host_folder, "artwork", ARTWORK_ARCHIVE)


def catalogue_file_name(edition, staging):
    return "%s.Decks%s.plist" % (edition.bundle_identifier, "-Staging" if staging else "")


def entry(deck, base_url, staging_only=False):
    edition = deck.edition
    value = {
        "DeckIdentifier": edition.deck_identifier(deck.name),
        "ContentVersion": deck.version,
        "StoreContentVersion": deck.version,
        "DownloadContentsURL": urljoin(base_url, archive_path(edition, deck.name, preview=False)),
        "StoreContentsURL": urljoin(base_url, archive_path(edition, deck.name, preview=True)),
    }
    if deck.minimal_app_version:
        value["MinimalAppVersion"] = deck.minimal_app_version
    if staging_only:
        value["DisplayAfterDate"] = STAGING_DISPLAY_AFTER
        value["AllowPlayingUntilDate"] = STAGING_PLAYING_UNTIL
    return value
