"""Builds into a fresh folder beside the output and moves the result into place only when all went well,
so that an interrupted build never leaves half a deck where the game looks for decks."""

import os
import shutil
import tempfile


class Staging:
    def __init__(self, output):
        self.output = os.path.abspath(output)
        parent = os.path.dirname(self.output)
        os.makedirs(parent, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix=".%s-building-" % os.path.basename(self.output), dir=parent)
        self.scratch = os.path.join(self.folder, ".scratch")  # never moved into the output

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def scratch_path(self, *parts):
        return os.path.join(self.scratch, *parts)

    def publish(self, names=None):
        """Moves the named top-level items (all of them when names is None) into the output, replacing
        what was there under those names and leaving every other item of the output alone."""
        shutil.rmtree(self.scratch, ignore_errors=True)
        if names is None:
            shutil.rmtree(self.output, ignore_errors=True)
            os.replace(self.folder, self.output)
            return
        os.makedirs(self.output, exist_ok=True)
        for name in names:
            target = os.path.join(self.output, name)
            if os.path.isdir(target) and not os.path.islink(target):
                shutil.rmtree(target)
            elif os.path.lexists(target):
                os.remove(target)
            os.replace(self.path(name), target)
        shutil.rmtree(self.folder)

    def discard(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        if kind is not None:
            self.discard()
        return False
