#!/usr/bin/env python3
"""Writes the built bundle's Info.plist from the one in resources/.

    write-info-plist.py <source Info.plist> <output Info.plist> --base-url URL --checkout DIR

Adds what only the build knows: "PVCommitHash", the commit the build was made from ("unknown"
outside a git checkout), and the addresses of the pages that the credits, legal and shelf links
open, on the content host that serves the build (its front page, and the terms and privacy pages
that tools/write-web-pages.py puts there). A key already set in the source keeps its value. The
output is rewritten only when it changes.
"""

import argparse
import plistlib
import subprocess

FRONT_PAGE_KEYS = ("ZEQZelviShowURL", "ZEQQuorvilURL", "ZEQZeptoraURL", "ZEQPervakURL", "ZEQSocialPageURL")


def commit_of(checkout):
    try:
        result = subprocess.run(["git", "-C", checkout, "rev-parse", "HEAD"], capture_output=True, text=True, timeout=20)
    except (OSError, subprocess.SubprocessError):
        return "unknown"
    commit = result.stdout.strip()
    return commit if result.returncode == 0 and commit else "unknown"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("--base-url", required=True)
    parser.add_argument("--checkout", required=True)
    args = parser.parse_args()

    with open(args.source, "rb") as f:
        info = plistlib.load(f)
    base = args.base_url if args.base_url.endswith("/") else args.base_url + "/"
    settings = {key: base for key in FRONT_PAGE_KEYS}
    settings["ZEQTermsURL"] = base + "legal/terms.html"
    settings["ZEQPrivacyPolicyURL"] = base + "legal/privacy.html"
    settings["PVCommitHash"] = commit_of(args.checkout)
    for key, value in settings.items():
        info.setdefault(key, value)

    data = plistlib.dumps(info, fmt=plistlib.FMT_XML, sort_keys=True)
    try:
        with open(args.output, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(args.output, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
