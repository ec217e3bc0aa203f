"""Draws the image jobs that contents.py and the builders collect, several at a time.

A job is a tuple: its kind, what to draw, and the file (or files) to write. Identical jobs are drawn once
and the result copied to every file that asks for it (a deck's cover lives in its preview and its full
contents alike).
"""

import os
import shutil
from concurrent.futures import ProcessPoolExecutor

from PIL import Image

from . import art, pictures, sources, wordcards

_catalogue = None


def _deck(name):
    global _catalogue
    if _catalogue is None:
        _catalogue = sources.load()
    if name == _catalogue.template.name:
        return _catalogue.template
    return _catalogue.decks[name]


def _save(image, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    image.save(path, "PNG", compress_level=4)


def draw(job):
    kind = job[0]
    if kind == "card":
        word = job[1][0] == "word"
        if word:
            image = wordcards.draw_word_card(job[1])
            size = wordcards.thumbnail_size(job[1][3])
        else:
            image = pictures.draw_card(job[1])
            size = (pictures.THUMBNAIL_PIXELS, pictures.THUMBNAIL_PIXELS)
        thumbnail = image.resize(size, Image.BICUBIC, reducing_gap=2.0)
        if word:
            # A word card holds a few flat colours and their edges: a small palette keeps every deck's
            # cards a third of their size.
            image, thumbnail = wordcards.with_palette(image), wordcards.with_palette(thumbnail)
        _save(image, job[2])
        _save(thumbnail, job[3])
        return
    if kind == "card-background":
        _save(art.card_background(job[1]), job[2])
        return
    if kind == "new-decks":
        _save(art.new_decks_button(job[1], job[2]), job[3])
        return
    painter = {"cover": art.cover, "back": art.back, "cover-overlay": art.cover_overlay,
               "back-overlay": art.back_overlay, "template-cover": art.template_cover,
               "template-back": art.template_back}[kind]
    _save(painter(_deck(job[1])), job[2])


def _key(job):
    # Everything but the output files says what is drawn.
    if job[0] == "card":
        return job[:2]
    if job[0] == "new-decks":
        return job[:3]
    return job[:2]


def _outputs(job):
    return job[2:] if job[0] == "card" else job[3:] if job[0] == "new-decks" else job[2:]


def run(jobs, workers=None):
    """Draws every job; files of identical jobs are copies of the first one drawn."""
    unique, copies = {}, []
    for job in jobs:
        key = _key(job)
        if key in unique:
            copies.append((unique[key], job))
        else:
            unique[key] = job
    workers = workers or max(1, min(2, os.cpu_count() or 1))
    if workers > 1 and len(unique) > 8:
        with ProcessPoolExecutor(max_workers=workers) as pool:
            for _ in pool.map(draw, unique.values(), chunksize=4):
                pass
    else:
        for job in unique.values():
            draw(job)
    for original, copy in copies:
        for source, target in zip(_outputs(original), _outputs(copy)):
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(source, target)
