#!/usr/bin/env python3
"""Builds the folder that the content host serves, from our own deck sources.

    build-content-host.py [--output content-host] [--base-url http://127.0.0.1:8765/]

For each edition, in its folder ("brovix/" or "tamlo/"):
  <bundle identifier>.Decks.plist          the catalogue: the decks the edition offers
  <bundle identifier>.Decks-Staging.plist  the same, plus the decks shown in staging mode only
  decks/<name>.zip, decks/<name>-Preview.zip  each offered deck's full and preview contents
  artwork/NewDecksButton.zip               the artwork of the shelf's new-decks button
and the Da Rud word lists: "brovix-onair/<deck name>.txt" for the word edition and, for the Tamlo edition,
"s/<share entry>" under the file-hosting share links' address. Every address in the catalogues starts
with the base URL, which must be where this folder is served. The output folder is replaced as a whole.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from deckgen import archives, catalogue, cli, contents, render, sources  # noqa: E402
from deckgen.staging import Staging  # noqa: E402

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORD_LIST_FOLDER = "brovix-onair"
# The Tamlo edition fetches a deck's Da Rud list through the share link that the game knows for it.
TAMLO_SHARE_ENTRIES = {"Wumbleford": "k8wq2ntf5vyrb7e/Wumbleford.txt"}
NEW_DECKS_COLORS = {"word": ("#ff8a3d", "#e0432b"), "tamlo": ("#5bc0eb", "#3a7bd5")}


def write_word_list(path, words):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write("".join(word + "\n" for word in words))


def build(output, base_url):
    decks = sources.load()
    base_url = catalogue.normalized_base_url(base_url)
    jobs, packed = [], []
    with Staging(output) as staging:
        for edition in decks.editions.values():
            offered = decks.decks_of(edition, sources.STORE, sources.DOWNLOAD)
            staging_only = decks.decks_of(edition, sources.STAGING)
            for deck in offered + staging_only:
                for preview in (False, True):
                    folder = staging.scratch_path(edition.key, catalogue.archive_name(deck.name, preview))
                    jobs += contents.write_contents(deck, folder, preview=preview)
                    packed.append((folder, staging.path(catalogue.archive_path(edition, deck.name, preview))))

            entries = [catalogue.entry(deck, base_url) for deck in offered]
            staging_entries = entries + [catalogue.entry(deck, base_url, staging_only=True) for deck in staging_only]
            artwork_url = catalogue.urljoin(base_url, catalogue.artwork_path(edition))
            for name, listed in ((catalogue.catalogue_file_name(edition, False), entries),
                                 (catalogue.catalogue_file_name(edition, True), staging_entries)):
                contents.write_plist(staging.path(edition.host_folder, name),
                                     {"Decks": listed, "NewDecksArtworkURL": artwork_url})

            image = staging.scratch_path(edition.key, "artwork", catalogue.ARTWORK_IMAGE)
            jobs.append(("new-decks", edition.new_decks_caption, NEW_DECKS_COLORS[edition.key], image))
            packed.append(([(catalogue.ARTWORK_IMAGE, image)], staging.path(catalogue.artwork_path(edition))))

            for deck in decks.decks_of(edition, sources.OWNED, sources.STORE, sources.DOWNLOAD, sources.STAGING):
                if not deck.on_air_words:
                    continue
                if edition.is_tamlo:
                    if deck.name not in TAMLO_SHARE_ENTRIES:
                        raise sources.SourceError("%s: the game knows no share link for its Da Rud list" % deck.name)
                    path = staging.path("s", *TAMLO_SHARE_ENTRIES[deck.name].split("/"))
                else:
                    path = staging.path(WORD_LIST_FOLDER, deck.name + ".txt")
                write_word_list(path, deck.on_air_words)

        render.run(jobs)
        for source, archive in packed:
            if isinstance(source, list):
                archives.zip_files(source, archive)
            else:
                archives.zip_folder(source, archive)
        staging.publish()


def main():
    return cli.run("build-content-host.py", __doc__.strip().splitlines()[0], build,
                   "the folder to write (replaced as a whole)", os.path.join(REPOSITORY, "content-host"))


if __name__ == "__main__":
    sys.exit(main())
