#!/usr/bin/env python3
"""Checks a folder of real HTML pages with an any-page Link for each site
they link to, and counts how many read OK or No Follow.

Python's own HTML parser lists the http(s) hosts each page's <a href> names
(not the program's reading, so the two are compared); the pages are served
on 127.0.0.1, and one `veltrane-check --list` run, with a scratch list and
no history, judges every (page, "HOST/*") pair. Each pair should read OK or
No Follow: the page does link to some page of that site.

Usage: scripts/any-page-corpus.py BUILD_DIR FOLDER [MAX_PAGES]
"""
import csv
import functools
import html.parser
import http.server
import io
import os
import pathlib
import subprocess
import sys
import tempfile
import threading
import urllib.parse


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Hosts(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.hosts = set()

    def handle_starttag(self, tag, attrs):
        if tag != "a":
            return
        href = dict(attrs).get("href")
        if not href:
            return
        parts = urllib.parse.urlsplit(href.strip())
        if parts.scheme.lower() in ("http", "https") and parts.hostname:
            self.hosts.add(parts.hostname.lower())


def main():
    build, folder = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    limit = int(sys.argv[3]) if len(sys.argv) > 3 else 500
    pages = sorted(folder.rglob("*.html"))[:limit]
    handler = functools.partial(QuietHandler, directory=str(folder))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/"

    pairs = []
    for page in pages:
        reader = Hosts()
        reader.feed(page.read_text(encoding="utf-8", errors="replace"))
        url = base + urllib.parse.quote(str(page.relative_to(folder)))
        pairs += [(url, host + "/*") for host in sorted(reader.hosts)]
    with tempfile.TemporaryDirectory() as scratch:
        listed = os.path.join(scratch, "links.csv")
        with open(listed, "w", newline="") as out:
            writer = csv.writer(out)
            writer.writerow(["Site", "Link"])
            writer.writerows(pairs)
        check = str(build / "app" / "veltrane-check")
        env = dict(os.environ, XDG_DATA_HOME=scratch)
        lst = os.path.join(scratch, "list.xml")
        subprocess.run([check, "--import", listed, "--list", lst], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        run = subprocess.run([check, "--list", lst, "--format", "csv", "--no-history",
                              "--render", "never", "--jobs", "16", "--per-host", "16"],
                             env=env, capture_output=True, text=True)
    server.shutdown()
    rows = list(csv.DictReader(io.StringIO(run.stdout)))
    counts = {}
    for row in rows:
        counts[row["Status"]] = counts.get(row["Status"], 0) + 1
    linked = counts.get("OK", 0) + counts.get("No Follow", 0)
    print(f"{len(pages)} pages, {len(rows)} (page, site) pairs: {linked} read OK or No Follow")
    for status, count in sorted(counts.items()):
        print(f"  {status}: {count}")
    for row in rows:
        if row["Status"] not in ("OK", "No Follow"):
            print(f"  {row['Status']}: {row['Site']} {row['Link']} ({row['Evidence']})")


if __name__ == "__main__":
    main()
