"""The command line that both builders share: an output folder and the content host's address."""

import argparse
import sys

from . import catalogue, sources


def run(program, description, build, output_help, default_output=None):
    parser = argparse.ArgumentParser(prog=program, description=description)
    parser.add_argument("--output", required=default_output is None, default=default_output, help=output_help)
    parser.add_argument("--base-url", default=catalogue.DEFAULT_BASE_URL,
                        help="the address at which the content host serves its folder")
    arguments = parser.parse_args()
    try:
        build(arguments.output, arguments.base_url)
    except (sources.SourceError, ValueError) as error:
        print("%s: %s" % (program, error), file=sys.stderr)
        return 1
    return 0
