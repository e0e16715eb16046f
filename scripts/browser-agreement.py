#!/usr/bin/env python3
"""Compares the program's verdicts with what headless Chromium builds, over
a folder of real pages, scripts off and on.

Each page is served on 127.0.0.1 and loaded by chromium-headless-shell
(--dump-dom, with --disable-javascript and without); Python's HTML parser
reads the document the browser built and lists the http(s) hosts its <a
href> elements name, leaving out template content. For each (page, host)
pair of either list, one `veltrane-check --list` run with `--render never`
judges "HOST/*" on the downloaded page, another with `--render always` on
the page as the browser rendered it. A pair agrees when the program reads
OK or No Follow exactly when the browser's document links to the host.

Usage: scripts/browser-agreement.py BUILD_DIR FOLDER [MAX_PAGES]
"""
import concurrent.futures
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


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a browser that stops loading a page closes its connections


class Hosts(html.parser.HTMLParser):
    """The hosts a serialised DOM's anchors name, template content aside."""

    def __init__(self):
        super().__init__()
        self.hosts = set()
        self.templates = 0

    def handle_starttag(self, tag, attrs):
        if tag == "template":
            self.templates += 1
        if tag != "a" or self.templates:
            return
        href = dict(attrs).get("href")
        parts = urllib.parse.urlsplit((href or "").strip())
        if parts.scheme.lower() in ("http", "https") and parts.hostname:
            self.hosts.add(parts.netloc.rpartition("@")[2].lower())

    def handle_endtag(self, tag):
        if tag == "template" and self.templates:
            self.templates -= 1


def browser_hosts(url, scripts):
    args = ["chromium-headless-shell", "--no-sandbox", "--dump-dom", "--timeout=10000", url]
    if not scripts:
        args.insert(1, "--disable-javascript")
    try:
        dom = subprocess.run(args, capture_output=True, text=True, timeout=60).stdout
    except subprocess.TimeoutExpired:
        return None
    reader = Hosts()
    reader.feed(dom)
    return reader.hosts


def program_verdicts(build, pairs, render, scratch):
    listed = os.path.join(scratch, "links.csv")
    lst = os.path.join(scratch, f"list-{render}.xml")
    with open(listed, "w", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(["Site", "Link"])
        writer.writerows((url, host + "/*") for url, host in pairs)
    check = str(build / "app" / "veltrane-check")
    env = dict(os.environ, XDG_DATA_HOME=scratch, VELTRANE_RENDER_NO_SANDBOX="1")
    subprocess.run([check, "--import", listed, "--list", lst], env=env, check=True,
                   capture_output=True)
    run = subprocess.run([check, "--list", lst, "--format", "csv", "--no-history", "--render",
                          render, "--jobs", "8", "--per-host", "8"],
                         env=env, capture_output=True, text=True)
    return {(row["Site"], row["Link"][:-2]): row for row in csv.DictReader(io.StringIO(run.stdout))}


def main():
    build, folder = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    limit = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    pages = sorted(folder.rglob("*.html"))[:limit]
    handler = functools.partial(QuietHandler, directory=str(folder))
    server = QuietServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    urls = [base + urllib.parse.quote(str(p.relative_to(folder))) for p in pages]

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        off = dict(zip(urls, pool.map(functools.partial(browser_hosts, scripts=False), urls)))
        on = dict(zip(urls, pool.map(functools.partial(browser_hosts, scripts=True), urls)))
    pairs = sorted({(u, h) for u in urls for h in (off[u] or set()) | (on[u] or set())})
    with tempfile.TemporaryDirectory() as scratch:
        results = {"never": program_verdicts(build, pairs, "never", scratch),
                   "always": program_verdicts(build, pairs, "always", scratch)}
    server.shutdown()

    print(f"{len(pages)} pages, {len(pairs)} (page, host) pairs")
    for label, render, seen in (("scripts off", "never", off), ("scripts on", "always", on)):
        agree, differ = 0, []
        for url, host in pairs:
            if seen[url] is None:
                continue
            row = results[render].get((url, host))
            linked = row is not None and row["Status"] in ("OK", "No Follow")
            if linked == (host in seen[url]):
                agree += 1
            else:
                differ.append((url, host, host in seen[url], row))
        print(f"{label}: {agree} of {agree + len(differ)} pairs agree")
        for url, host, browser, row in differ:
            said = row["Status"] if row else "(no row)"
            evidence = row["Evidence"] if row else ""
            print(f"  {url} {host}: browser {'links' if browser else 'does not link'}, "
                  f"program {said} ({evidence})")


if __name__ == "__main__":
    main()
