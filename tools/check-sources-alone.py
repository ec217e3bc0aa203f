#!/usr/bin/env python3
"""Checks that every source file compiles on its own.

The builds of ./brovix compile sources in batches (cmake/BrovixUnity.cmake): a file that uses a
header without including it compiles there as long as an earlier file of its batch includes that
header, and breaks the build with CMake's defaults. This runs the compiler's syntax-only pass over
each file of a build folder configured without batches, several at a time, and lists the files
that fail with the compiler's first lines about each.

    tools/check-sources-alone.py <build folder> [--jobs N] [--under src tests ...]
"""

import argparse
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def syntax_only(arguments):
    """The compile command with its outputs dropped and the syntax-only pass asked for."""
    kept = []
    skip = False
    for argument in arguments:
        if skip:
            skip = False
            continue
        if argument in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if argument in ("-c", "-MD", "-MMD"):
            continue
        kept.append(argument)
    # A compiler launcher (ccache) cannot cache this pass: run the compiler itself.
    while kept and os.path.basename(kept[0]) in ("ccache", "sccache"):
        kept.pop(0)
    return kept + ["-fsyntax-only"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="a build folder configured with BROVIX_UNITY_BUILD=OFF")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--under", nargs="*", default=["src", "tests"],
                        help="folders of the checkout whose sources are checked (default: src tests)")
    options = parser.parse_args()

    with open(os.path.join(options.build, "compile_commands.json"), encoding="utf-8") as listing:
        entries = json.load(listing)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folders = [os.path.join(root, folder) + os.sep for folder in options.under]
    work = []
    for entry in entries:
        source = os.path.abspath(os.path.join(entry["directory"], entry["file"]))
        if not any(source.startswith(folder) for folder in folders):
            continue
        if "_unity_" in os.path.basename(source):
            sys.exit(f"{options.build} builds in batches: configure it with -DBROVIX_UNITY_BUILD=OFF")
        arguments = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        work.append((os.path.relpath(source, root), entry["directory"], syntax_only(arguments)))

    def check(item):
        name, directory, command = item
        run = subprocess.run(command, cwd=directory, capture_output=True, text=True)
        return name, run.returncode, run.stderr

    failed = []
    with ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for name, status, errors in pool.map(check, work):
            if status != 0:
                failed.append(name)
                print(f"--- {name} does not compile on its own:")
                print("\n".join(errors.splitlines()[:12]))
    if failed:
        print(f"{len(failed)} of {len(work)} sources do not compile on their own.")
        return 1
    print(f"All {len(work)} sources compile on their own.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
