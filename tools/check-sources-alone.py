#!/usr/bin/env python3
"""Checks that every source file compiles on its own.

The builds of ./brovix compile sources in batches (cmake/BrovixUnity.cmake): a file that uses a
header without including it compiles there as long as an earlier file of its batch includes that
header, and breaks the build with CMake's defaults. This runs a syntax-only pass over each file of a
build folder configured without batches, several at a time, and lists the files that fail with the
compiler's first lines about each.

    tools/check-sources-alone.py <build folder> [--jobs N] [--under src tests ...]

What makes it cheap: GCC's syntax-only pass costs 4-6 s of processor time a file, most of it spent
reading and instantiating the C++ standard library, GoogleTest, Qt and our own widely read headers
again for every file. Here clang reads each file, through two layers of precompiled headers:
- files with the same flags (macros and language options; include paths aside) share one holding
  the standard library and GoogleTest/GoogleMock headers that their files reach through our own
  files, and the Qt headers that every one of them reaches;
- files of one folder and those flags are clustered by the headers of ours they read, and each
  cluster shares one, on top of the first, holding the headers of ours and of Qt that every file of
  the cluster reads through its own #include lines anyway.
So a file sees exactly the declarations of ours and of Qt that it sees alone (Qt's other headers it
reads itself, through its own #include lines), and a file (or a header it reads) that uses a
declaration of ours or a Qt class without including the header that declares it fails as before. Clang's precompiled headers load lazily and keep the template instantiations made when they
were built; GCC's load slowly and instantiate again in every file. A file that clang refuses is
checked again with the build's own GCC command, and only GCC's verdict counts: clang 14 lacks a few
C++20 features GCC has (lambdas capturing structured bindings, aggregates built with parentheses).
Warnings are off: the real builds report GCC's.

What it does not catch:
- a missing #include of a standard library or GoogleTest header, when another file with the same
  flags includes it (every file sees all such headers of its flags). The C libraries (FFmpeg,
  libplist, libzip, the system's C headers) stay out of the precompiled headers and are still read
  through each file's own #include lines;
- a header of ours that uses a declaration of another without including it, relying on the files
  that read it to include that other header first, when every file of a cluster reads both: the
  cluster reads them once, in the order of the cluster's first file.
"""

import argparse
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

DIRECTIVE = re.compile(r'^\s*#\s*(include|if|ifdef|ifndef|endif)\b\s*([<"]([^>"]+)[>"])?', re.MULTILINE)
PATH_OPTIONS = ("-I", "-isystem", "-iquote")
# Below this many files a group is cheaper without its precompiled header (a header costs about as
# much as two files).
FILES_FOR_A_HEADER = 3


def arguments_of(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])


def syntax_only(arguments):
    """The build's own compile command (GCC), with its outputs dropped and the syntax-only pass asked for."""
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


def split_command(arguments):
    """The compile command's options without the compiler, its outputs and its source, as
    (include folders as (option, folder) pairs, other options)."""
    folders, flags = [], []
    index = 1
    while index < len(arguments):
        argument = arguments[index]
        index += 1
        if argument in ("-o", "-MF", "-MT", "-MQ"):
            index += 1
        elif argument in PATH_OPTIONS:
            folders.append((argument, arguments[index]))
            index += 1
        elif argument.startswith(PATH_OPTIONS):
            option = next(option for option in reversed(PATH_OPTIONS) if argument.startswith(option))
            folders.append((option, argument[len(option):]))
        elif argument.startswith("-") and argument not in ("-c", "-MD", "-MMD"):
            flags.append(argument)
    return folders, flags


def search_folders(folders, directory):
    """The folders of quoted and of angled #include lines, in the compiler's order."""
    quoted = [os.path.join(directory, folder) for option, folder in folders if option == "-iquote"]
    angled = [os.path.join(directory, folder) for option, folder in folders if option != "-iquote"]
    return quoted, angled


def precompiled(name):
    """Whether a header from outside the checkout goes into a precompiled header: the C++
    standard library (names without an extension), GoogleTest, GoogleMock and Qt."""
    first = name.split("/")[0]
    return "." not in os.path.basename(name) or first in ("gtest", "gmock") or first.startswith("Qt")


def is_qt(name):
    """Whether the header is Qt's (<QWidget>, <QtCore/qstring.h>): these go only into the
    precompiled headers of files that all read them."""
    first = name.split("/")[0]
    return first.startswith("Qt") or ("/" not in name and name[:1] == "Q" and "." not in name)


class IncludeScanner:
    """Follows the #include lines of our own files (their text, without preprocessing)."""

    def __init__(self, root):
        self.root = root
        self.lines = {}

    def includes(self, path):
        """The file's #include lines as (bracket, name, whether it sits inside an #if)."""
        if path not in self.lines:
            with open(path, encoding="utf-8", errors="replace") as text:
                found, depth = [], 0
                for directive, spelled, name in DIRECTIVE.findall(text.read()):
                    if directive == "include" and spelled:
                        found.append((spelled[0], name, depth > 0))
                    elif directive == "endif":
                        depth = max(0, depth - 1)
                    elif directive != "include":
                        depth += 1
                self.lines[path] = found
        return self.lines[path]

    def follow(self, source, quoted, angled):
        """The headers from outside the checkout that the source reaches through our own files
        (every branch of an #if), those of them that it certainly reads (outside any #if), and our
        own headers that it certainly reads, in the order it first reads them."""
        outside, certain_outside, ours, seen = set(), set(), [], {source}

        def visit(current, certain):
            for bracket, name, conditional in self.includes(current):
                folders = ([os.path.dirname(current)] + quoted if bracket == '"' else []) + angled
                resolved = next((os.path.normpath(os.path.join(folder, name)) for folder in folders
                                 if os.path.isfile(os.path.join(folder, name))), None)
                if resolved and resolved.startswith(self.root):
                    if resolved not in seen:
                        seen.add(resolved)
                        if certain and not conditional:
                            ours.append(resolved)
                        visit(resolved, certain and not conditional)
                elif precompiled(name):
                    outside.add(name)
                    if certain and not conditional:
                        certain_outside.add(name)

        visit(source, True)
        return outside, certain_outside, ours


def clusters(files):
    """Splits the files of a folder into clusters that read most of their headers of ours in
    common: each starts from the file that reads the most, and takes every file that reads at least
    half of its headers among those the cluster shares so far. Yields (files, headers all read)."""
    remaining = sorted(files, key=lambda file: -len(file["ours"]))
    while remaining:
        shared = set(remaining[0]["ours"])
        members, rest = remaining[:1], []
        for file in remaining[1:]:
            common = shared.intersection(file["ours"])
            if common and len(common) * 2 >= len(file["ours"]):
                members.append(file)
                shared = common
            else:
                rest.append(file)
        yield members, shared
        remaining = rest


def compile_header(compiler, flags, folders, header, base=None):
    """Makes a precompiled header of `header` (on top of the precompiled header `base`); returns its
    file, or None (with the compiler's first lines) when it cannot be made."""
    command = ([compiler] + [flag for flag in flags if flag != "-fsyntax-only"] + folders
               + (["-include-pch", base] if base else [])
               + ["-fpch-instantiate-templates", "-x", "c++-header", header, "-o", header + ".pch"])
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        print(f"--- {header} could not be precompiled; its files are checked without it:")
        print("\n".join(run.stderr.splitlines()[:12]))
        return None
    return header + ".pch"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="a build folder configured with BROVIX_UNITY_BUILD=OFF")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--under", nargs="*", default=["src", "tests"],
                        help="folders of the checkout whose sources are checked (default: src tests)")
    options = parser.parse_args()

    compiler = shutil.which("clang++")
    if not compiler:
        sys.exit("clang++ is missing (Debian's package clang)")
    with open(os.path.join(options.build, "compile_commands.json"), encoding="utf-8") as listing:
        entries = json.load(listing)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__))) + os.sep
    checked = [os.path.join(root, folder) + os.sep for folder in options.under]
    scanner = IncludeScanner(root)
    # Files with the same flags share the outside headers, and clusters of those of one folder share
    # our own headers that all of them read (below).
    groups = {}
    for entry in entries:
        source = os.path.abspath(os.path.join(entry["directory"], entry["file"]))
        if not any(source.startswith(folder) for folder in checked):
            continue
        if "_unity_" in os.path.basename(source):
            sys.exit(f"{options.build} builds in batches: configure it with -DBROVIX_UNITY_BUILD=OFF")
        folders, flags = split_command(arguments_of(entry))
        flags += ["-w", "-fsyntax-only"]
        directory = entry["directory"]
        quoted, angled = search_folders(folders, directory)
        outside, certain_outside, ours = scanner.follow(source, quoted, angled)
        group = groups.setdefault(tuple(flags), {"flags": flags, "outside": set(), "system": [], "files": []})
        group["outside"] |= {name for name in outside if not is_qt(name)}
        for option, folder in folders:
            folder = os.path.join(directory, folder)
            if option == "-isystem" and folder not in group["system"]:
                group["system"] += ["-isystem", folder]
        arguments = [option + folder for option, folder in folders]
        group["files"].append(
            {"name": os.path.relpath(source, root), "directory": directory, "source": source,
             "arguments": arguments, "ours": ours, "qt": {name for name in certain_outside if is_qt(name)},
             "gcc": syntax_only(arguments_of(entry))})

    made = os.path.join(os.path.abspath(options.build), "check-sources-alone")
    shutil.rmtree(made, ignore_errors=True)
    os.makedirs(made)

    def qt_of_all(files):
        """The Qt headers that every one of the files reads itself."""
        return set.intersection(*(file["qt"] for file in files)) if files else set()

    for group in groups.values():
        group["qt"] = qt_of_all(group["files"])

    def make_outside(group):
        if len(group["files"]) < FILES_FOR_A_HEADER or not (group["outside"] or group["qt"]):
            return None
        header = os.path.join(made, hashlib.sha1(repr(group["flags"]).encode()).hexdigest()[:12] + ".h")
        with open(header, "w", encoding="utf-8") as text:
            text.writelines(f"#include <{name}>\n" for name in sorted(group["outside"] | group["qt"]))
        return compile_header(compiler, group["flags"], group["system"], header)

    def make_ours(item):
        group, number, files, shared, base = item
        qt = sorted(qt_of_all(files) - group["qt"])
        if len(files) < FILES_FOR_A_HEADER or not (shared or qt) or not base:
            return base
        key = hashlib.sha1(repr((group["flags"], number)).encode()).hexdigest()[:12]
        header = os.path.join(made, key + ".h")
        with open(header, "w", encoding="utf-8") as text:
            text.writelines(f"#include <{name}>\n" for name in qt)
            text.writelines(f'#include "{name}"\n' for name in files[0]["ours"] if name in shared)
        return compile_header(compiler, group["flags"], files[0]["arguments"], header, base) or base

    with ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        bases = list(pool.map(make_outside, groups.values()))
        clustered = []
        for group, base in zip(groups.values(), bases):
            by_folder = {}
            for file in group["files"]:
                by_folder.setdefault(os.path.dirname(file["source"]), []).append(file)
            clustered += [(group, (folder, number), files, shared, base)
                          for folder, files in by_folder.items()
                          for number, (files, shared) in enumerate(clusters(files))]
        headers = list(pool.map(make_ours, clustered))
    work = []
    for (group, number, files, shared, base), pch in zip(clustered, headers):
        for file in files:
            command = [compiler] + group["flags"] + file["arguments"] + (["-include-pch", pch] if pch else [])
            work.append((file, command + [file["source"]]))

    def check(item):
        """Clang's answer, and when clang refuses the file, GCC's (the compiler of the builds), so
        that what clang alone refuses (its C++20 is older) does not count."""
        file, command = item
        run = subprocess.run(command, cwd=file["directory"], capture_output=True, text=True)
        if run.returncode == 0:
            return file["name"], 0, "", False
        run = subprocess.run(file["gcc"], cwd=file["directory"], capture_output=True, text=True)
        return file["name"], run.returncode, run.stderr, True

    failed, by_gcc = [], 0
    with ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for name, status, errors, again in pool.map(check, work):
            by_gcc += again
            if status != 0:
                failed.append(name)
                print(f"--- {name} does not compile on its own:")
                print("\n".join(errors.splitlines()[:12]))
    if failed:
        print(f"{len(failed)} of {len(work)} sources do not compile on their own.")
        return 1
    print(f"All {len(work)} sources compile on their own ({by_gcc} refused by clang and checked with GCC).")
    return 0


if __name__ == "__main__":
    sys.exit(main())
