#!/usr/bin/env python3
"""Checks tools/check-header-layers.py on small trees: each rule catches the include that breaks it,
and a tree that keeps the rules passes.

    test_header_layers.py
"""

import importlib.util
import os
import shutil
import tempfile
import unittest

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_spec = importlib.util.spec_from_file_location("check_header_layers", os.path.join(TOOLS, "check-header-layers.py"))
layers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(layers)


def kept_tree():
    """One header per part of every library, each including what its rules allow."""
    files = {}
    for library, order in layers.LAYERED.items():
        for index, part in enumerate(order):
            below = "".join(f'#include "{order[i].title()}.h"\n' for i in range(index))
            files[f"{library}/{part}/{part.title()}.h"] = "#pragma once\n" + below
    for library, rule in layers.HUBBED.items():
        shared = rule["shared"].title()
        for part in rule["parts"]:
            name = library.split("/")[-1].title() + part.title()
            files[f"{library}/{part}/{name}.h"] = "#pragma once\n" + (f'#include "{library.split("/")[-1].title()}{shared}.h"\n'
                                                                       if part != rule["shared"] else "")
        hub = (rule["hub"] + "/") if rule["hub"] else ""
        everything = "".join(f'#include "{library.split("/")[-1].title()}{part.title()}.h"\n' for part in rule["parts"])
        files[f"{library}/{hub}Hub.cpp"] = everything
    files["src/DeckManager/manager/ZEQDeckManager.h"] = '#pragma once\n#include "Catalogue.h"\n'
    files["src/DeckManager/catalogue/Client.cpp"] = '#include "ZEQDeckManager.h"\n'
    # Sources of a layered library may include any of its headers, and headers of other libraries
    # are not the check's business.
    files["src/DeckManager/cards/Cards.cpp"] = '#include "Deck.h"\n#include "ZEQLog.h"\n#include <vector>\n'
    return files


class HeaderLayers(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="header-layers-")
        self.addCleanup(shutil.rmtree, self.root)

    def write(self, files):
        for path, text in files.items():
            full = os.path.join(self.root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)

    def test_a_tree_that_keeps_the_rules_passes(self):
        self.write(kept_tree())
        self.assertEqual(layers.check(self.root), [])

    def test_each_broken_rule_is_named_with_its_file_and_line(self):
        cases = [
            ("a header including a part above its own", "src/DeckManager/cards/Cards.h",
             '#pragma once\n#include "Support.h"\n#include "Deck.h"\n', "src/DeckManager/cards/Cards.h:3: includes Deck.h of deck/"),
            ("a header including a part above its own in angle brackets", "src/DeckManager/cards/Cards.h",
             '#pragma once\n#include <vector>\n#include <Deck.h>\n', "src/DeckManager/cards/Cards.h:3: includes Deck.h of deck/"),
            ("the shelf's lowest part including the screen", "src/shelf/layout/Layout.h", '#pragma once\n#include "Screen.h"\n',
             "src/shelf/layout/Layout.h:2: includes Screen.h of screen/"),
            ("a deck source reaching its manager", "src/DeckManager/deck/Deck.cpp", '#include "ZEQDeckManager.h"\n',
             "src/DeckManager/deck/Deck.cpp:1: includes ZEQDeckManager.h, which only manager/"),
            ("a game screen part including another part", "src/game_screen/cards/Dealer.cpp", '#include "Game_ScreenClocks.h"\n',
             "src/game_screen/cards/Dealer.cpp:1: includes Game_ScreenClocks.h of clocks/"),
            ("a game screen part including the screen itself", "src/game_screen/views/Views.cpp", '#include "Top.h"\n',
             "src/game_screen/views/Views.cpp:1: includes Top.h of the top folder"),
            ("a deck screen part including another part", "src/deck_screen/movie/Movie.h", '#pragma once\n#include "Deck_ScreenResults.h"\n',
             "src/deck_screen/movie/Movie.h:2: includes Deck_ScreenResults.h of results/"),
            ("a part the check does not know", "src/shelf/extra/Extra.h", "#pragma once\n", "src/shelf/extra/: not a part the check knows"),
            ("a file beside the parts of a layered library", "src/DeckManager/Loose.h", "#pragma once\n",
             "the top folder of src/DeckManager: not a part"),
        ]
        for name, path, text, expected in cases:
            with self.subTest(name):
                shutil.rmtree(self.root)
                files = kept_tree()
                files["src/game_screen/Top.h"] = "#pragma once\n"
                files[path] = text
                self.write(files)
                problems = layers.check(self.root)
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(expected), problems[0])

    def test_a_library_that_is_missing_fails(self):
        files = {path: text for path, text in kept_tree().items() if not path.startswith("src/shelf/")}
        self.write(files)
        self.assertEqual(layers.check(self.root), ["src/shelf: no sources found (the tables of tools/check-header-layers.py name it)"])


if __name__ == "__main__":
    unittest.main()
