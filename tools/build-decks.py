#!/usr/bin/env python3
"""Generates the game's own decks into the application's resources folder.

    build-decks.py --output <resources folder> [--base-url http://127.0.0.1:8765/]

Writes, for both editions: "Decks" (one contents package per owned deck, named by its deck identifier),
"StoreDecks" (each edition's deck list "<bundle identifier>.Decks.plist" with the preview archives of the
decks it offers), "DeckTemplates/BuildYourOwn" (the custom-deck template) and the default owned orders
"<bundle identifier>.OwnedDeckOrder.txt". Every other item of the resources folder is left alone. The
sources are resources-src/; the base URL is the content host's address that the deck lists point to.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from deckgen import archives, catalogue, cli, contents, render, sources  # noqa: E402
from deckgen.staging import Staging  # noqa: E402


def order_file_name(edition):
    return "%s.OwnedDeckOrder.txt" % edition.bundle_identifier


def build(output, base_url):
    decks = sources.load()
    base_url = catalogue.normalized_base_url(base_url)
    jobs, previews = [], []
    names = ["Decks", "StoreDecks", "DeckTemplates"]
    with Staging(output) as staging:
        for folder in names:
            os.makedirs(staging.path(folder))
        for edition in decks.editions.values():
            owned = decks.decks_of(edition, sources.OWNED)
            for deck in owned:
                identifier = edition.deck_identifier(deck.name)
                package = staging.path("Decks", identifier)
                contents.write_plist(os.path.join(package, "ContentInfo.plist"),
                                     {"IAPProductIdentifier": identifier, "ContentVersion": deck.version})
                jobs += contents.write_contents(deck, os.path.join(package, "Contents"))
            # The last entry ends without a line break: a trailing one would read as an empty entry.
            with open(staging.path(order_file_name(edition)), "w", encoding="utf-8") as handle:
                handle.write("\n".join(edition.deck_identifier(deck.name) for deck in owned))
            names.append(order_file_name(edition))

            offered = decks.decks_of(edition, sources.STORE)
            contents.write_plist(staging.path("StoreDecks", catalogue.catalogue_file_name(edition, staging=False)),
                                 {"Decks": [catalogue.entry(deck, base_url) for deck in offered]})
            for deck in offered:
                folder = staging.scratch_path(deck.name + "-Preview")
                jobs += contents.write_contents(deck, folder, preview=True)
                previews.append((folder, staging.path("StoreDecks", catalogue.archive_name(deck.name, True))))

        jobs += contents.write_contents(decks.template, staging.path("DeckTemplates", decks.template.name, "Contents"))
        render.run(jobs)
        for folder, archive in previews:
            archives.zip_folder(folder, archive)
        staging.publish(names)


def main():
    return cli.run("build-decks.py", __doc__.strip().splitlines()[0], build, "the application's resources folder")


if __name__ == "__main__":
    sys.exit(main())
