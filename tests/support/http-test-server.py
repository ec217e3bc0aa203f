#!/usr/bin/env python3
"""An HTTP server for tests and benchmarks, bound to 127.0.0.1 on a free port.

    http-test-server.py <root folder> [<request log file>]

Prints "PORT <number>" on its first line once it listens. Serves the files below the root folder
with the content types Python's own file server would give them. Each request's path is appended
to the request log, one line each. Leading path segments change how the file after them is
answered, so that a test can make a server fail the way real ones do:

    /__status-<code>/<file>   answers with that status (the file's bytes as the body, if any)
    /__type-<a>~<b>/<file>    answers with the content type "<a>/<b>"
    /__no-length/<file>       sends no Content-Length and ends the body by closing the connection
    /__truncate/<file>        announces the whole length, sends half the body and closes
    /__cut-once/<file>        like __truncate the first time this path is asked for, whole afterwards
    /__stall/<file>           reads the request and never answers
    /__stall-body/<file>      sends the headers and half the body, then nothing more
    /__redirect?to=<url>      answers 302 with that location
"""

import http.server
import mimetypes
import os
import socket
import sys
import threading
import urllib.parse

ROOT = os.path.realpath(sys.argv[1])
LOG = sys.argv[2] if len(sys.argv) > 2 else None
STALL_SECONDS = 300
lock = threading.Lock()
seen = set()
stop = threading.Event()


def content_type(path):
    guessed, _ = mimetypes.guess_type(path)
    return guessed or "application/octet-stream"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        parsed = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(parsed.path)
        if LOG:
            with lock, open(LOG, "a", encoding="utf-8") as log:
                log.write(parsed.path + "\n")

        segments = [s for s in path.split("/") if s]
        modifiers = []
        while segments and segments[0].startswith("__"):
            modifiers.append(segments.pop(0)[2:])

        if "redirect" in modifiers:
            target = urllib.parse.parse_qs(parsed.query).get("to", [""])[0]
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if "stall" in modifiers:
            stop.wait(STALL_SECONDS)
            self.close_connection = True
            return

        file_path = os.path.realpath(os.path.join(ROOT, *segments))
        body = None
        if file_path.startswith(ROOT + os.sep) and os.path.isfile(file_path):
            with open(file_path, "rb") as handle:
                body = handle.read()

        status = 200 if body is not None else 404
        kind = content_type(file_path) if body is not None else "text/html"
        for modifier in modifiers:
            if modifier.startswith("status-"):
                status = int(modifier[len("status-"):])
            elif modifier.startswith("type-"):
                kind = modifier[len("type-"):].replace("~", "/")
        if body is None:
            body = b"<html><body>Not here</body></html>"

        cut = "truncate" in modifiers or "stall-body" in modifiers
        if "cut-once" in modifiers:
            with lock:
                cut = parsed.path not in seen
                seen.add(parsed.path)

        self.send_response(status)
        self.send_header("Content-Type", kind)
        if "no-length" in modifiers:
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()

        if cut:
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            if "stall-body" in modifiers:
                stop.wait(STALL_SECONDS)
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.wfile.write(body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        # Connections that the tests cut on purpose end in errors here; they are no news.
        pass


def exit_with_parent():
    # A test that dies cannot stop its server: the server goes when its parent has gone.
    parent = os.getppid()
    while not stop.wait(0.5):
        if os.getppid() != parent:
            os._exit(0)


def main():
    threading.Thread(target=exit_with_parent, daemon=True).start()
    server = Server(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    finally:
        stop.set()


if __name__ == "__main__":
    main()
