#!/usr/bin/env python3
"""A web peer for the assistant tabs: serves a log-in page and records every
request (method, path, query and the form body parsed with urllib.parse) as
one JSON line in the log file. Prints its port on the first line of stdout.

usage: login_peer.py LOGFILE
"""
import json
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOGIN_PAGE = b"""<html><head><meta charset="utf-8"></head><body>
<h3>Member log-in</h3>
<form action="/check" method="post">
<input name="uid" value="">
<input type="password" name="pwd">
<input type="submit" name="ok" value="Log in">
</form></body></html>"""


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def record(self, body):
        url = urllib.parse.urlsplit(self.path)
        entry = {
            "method": self.command,
            "path": url.path,
            "query": urllib.parse.parse_qs(url.query, keep_blank_values=True),
            "form": urllib.parse.parse_qs(body.decode("utf-8", "replace"), keep_blank_values=True),
        }
        with open(sys.argv[1], "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def answer(self):
        page = LOGIN_PAGE if self.path.startswith("/login") else b"<html><body>ok</body></html>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def do_GET(self):
        self.record(b"")
        self.answer()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.record(self.rfile.read(length))
        self.answer()


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
