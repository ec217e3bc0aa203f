#!/usr/bin/python3
"""Finds blocks of pure white in the frames of a screen recording or in pictures.

A window system shows a window's new area in its own background colour until the program paints
it; on a dark game that shows as a block of pure white (255, 255, 255) for a frame or more. This
reads every frame of a video (decoded by ffmpeg) or the PNG files given, marks the cells of
`--cell` x `--cell` pixels that are pure white throughout, joins touching cells into areas and
names, for every area, the largest rectangle of white cells in it when that rectangle is at least
`--min-side` pixels wide and high (so a white glyph or a ring is not a block, a filled rectangle
is). Artwork may be white too (paper, cards): `--save` keeps each flagged frame, with its blocks
framed in red, to look at.

    tools/find-white-blocks.py recording.mkv --save flagged/
    tools/find-white-blocks.py shots/*.png

Prints one line per block ("frame 212 (8.48 s): white block 480x372 at 0,480") and a summary;
exits 1 when it found a block, 0 otherwise, 2 on a reading error.
"""

import argparse
import json
import os
import subprocess
import sys

from PIL import Image, ImageChops, ImageDraw


def white_cells(frame, cell):
    """The picture shrunk to one pixel a cell: 255 where every pixel of the cell is pure white."""
    red, green, blue = frame.convert("RGB").split()
    only_white = [band.point(lambda v: 255 if v == 255 else 0) for band in (red, green, blue)]
    mask = ImageChops.darker(ImageChops.darker(only_white[0], only_white[1]), only_white[2])
    width, height = mask.size
    # Whole cells only: a part-cell at the right or bottom edge is left out.
    mask = mask.crop((0, 0, width - width % cell, height - height % cell))
    if mask.size[0] == 0 or mask.size[1] == 0:
        return mask
    return mask.reduce(cell)


def largest_rectangle(filled, columns, rows):
    """The largest rectangle (column, row, columns, rows) of set cells; `filled` is row-major."""
    best = (0, 0, 0, 0)
    heights = [0] * columns
    for row in range(rows):
        for column in range(columns):
            heights[column] = heights[column] + 1 if filled[row * columns + column] else 0
        # The largest rectangle under the histogram of heights, ending on this row.
        stack = []
        for column in range(columns + 1):
            height = heights[column] if column < columns else 0
            start = column
            while stack and stack[-1][1] >= height:
                start, top = stack.pop()
                if top * (column - start) > best[2] * best[3]:
                    best = (start, row - top + 1, column - start, top)
            stack.append((start, height))
    return best


def white_blocks(frame, cell, min_side):
    """The blocks (x, y, width, height in pixels): the largest white rectangle of each white area."""
    cells = white_cells(frame, cell)
    columns, rows = cells.size
    values = cells.tobytes()
    seen = bytearray(len(values))
    blocks = []
    for start in range(len(values)):
        if values[start] != 255 or seen[start]:
            continue
        seen[start] = 1
        stack = [start]
        left, top, right, bottom = columns, rows, -1, -1
        while stack:
            index = stack.pop()
            y, x = divmod(index, columns)
            left, top, right, bottom = min(left, x), min(top, y), max(right, x), max(bottom, y)
            for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                if 0 <= nx < columns and 0 <= ny < rows:
                    neighbour = ny * columns + nx
                    if values[neighbour] == 255 and not seen[neighbour]:
                        seen[neighbour] = 1
                        stack.append(neighbour)
        if (right - left + 1) * cell < min_side or (bottom - top + 1) * cell < min_side:
            continue
        columns_in, rows_in = right - left + 1, bottom - top + 1
        filled = [values[(top + y) * columns + left + x] == 255 for y in range(rows_in) for x in range(columns_in)]
        x, y, width, height = largest_rectangle(filled, columns_in, rows_in)
        if width * cell >= min_side and height * cell >= min_side:
            blocks.append(((left + x) * cell, (top + y) * cell, width * cell, height * cell))
    return blocks


def video_frames(path):
    """(index, seconds, picture) for every frame of the video, decoded by ffmpeg."""
    probe = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height,r_frame_rate", "-of", "json", path],
        check=True, capture_output=True, text=True)
    stream = json.loads(probe.stdout)["streams"][0]
    width, height = int(stream["width"]), int(stream["height"])
    numerator, denominator = (int(part) for part in stream["r_frame_rate"].split("/"))
    rate = numerator / denominator if denominator else 0
    # Every captured frame once, none repeated or dropped to keep a constant rate: the indices
    # are those of the stream (as ffmpeg's select filter counts them).
    decoder = subprocess.Popen(["ffmpeg", "-v", "error", "-i", path, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                               stdout=subprocess.PIPE)
    size = width * height * 3
    index = 0
    try:
        while True:
            data = decoder.stdout.read(size)
            if len(data) < size:
                break
            yield index, (index / rate if rate else 0), Image.frombytes("RGB", (width, height), data)
            index += 1
    finally:
        decoder.stdout.close()
        decoder.wait()


def picture_frames(paths):
    for index, path in enumerate(paths):
        yield index, None, Image.open(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("inputs", nargs="+", help="one video, or PNG pictures")
    parser.add_argument("--cell", type=int, default=8, help="side of a cell in pixels (default 8)")
    parser.add_argument("--min-side", type=int, default=64, help="smallest width and height of a block named (default 64)")
    parser.add_argument("--save", help="folder for the flagged frames, their blocks framed in red")
    options = parser.parse_args()

    is_video = len(options.inputs) == 1 and not options.inputs[0].lower().endswith(".png")
    try:
        frames = video_frames(options.inputs[0]) if is_video else picture_frames(options.inputs)
        if options.save:
            os.makedirs(options.save, exist_ok=True)
        count = flagged = 0
        for index, seconds, frame in frames:
            count += 1
            blocks = white_blocks(frame, options.cell, options.min_side)
            if not blocks:
                continue
            flagged += 1
            name = f"frame {index} ({seconds:.2f} s)" if seconds is not None else options.inputs[index]
            for x, y, width, height in blocks:
                print(f"{name}: white block {width}x{height} at {x},{y}")
            if options.save:
                marked = frame.convert("RGB")
                draw = ImageDraw.Draw(marked)
                for x, y, width, height in blocks:
                    draw.rectangle((x, y, x + width - 1, y + height - 1), outline=(255, 0, 0), width=3)
                marked.save(os.path.join(options.save, f"flagged-{index:05d}.png"))
    except (OSError, subprocess.CalledProcessError, KeyError, IndexError, ValueError) as error:
        print(f"Could not read {options.inputs[0]}: {error}", file=sys.stderr)
        return 2
    print(f"{count} frames read, {flagged} with a block of pure white")
    return 1 if flagged else 0


if __name__ == "__main__":
    sys.exit(main())
