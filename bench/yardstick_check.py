#!/usr/bin/python3
"""What a user would otherwise write: checks every entry of a list file with
requests and lxml in a thread pool, and prints one CSV row per entry in list
order with the same matching rule as veltrane-check.

  yardstick_check.py LIST_FILE [--jobs N]"""
import argparse
import concurrent.futures
import sys
import threading
import xml.etree.ElementTree as ElementTree

import lxml.html
import requests

PREFIXES = ("http://", "http://www.", "www.", "")
local = threading.local()


def verdict(anchors, link):
    result = "Not Found"
    for href, rel in anchors:
        at = href.find(link)
        if at < 0 or href[:at] not in PREFIXES:
            continue
        if href[at + len(link):] not in ("", "/"):
            result = "Not Found"
        elif "nofollow" in rel:
            result = "No Follow"
        else:
            return "OK"
    return result


def check(entry):
    site, link = entry
    session = getattr(local, "session", None) or requests.Session()
    local.session = session
    try:
        body = session.get(site, timeout=60).content
        tree = lxml.html.fromstring(body)
        anchors = [(a.get("href") or "", a.get("rel") or "") for a in tree.iterfind(".//body//a")]
    except Exception:
        anchors = []
    return verdict(anchors, link)


def main():
    args = argparse.ArgumentParser()
    args.add_argument("list_file")
    args.add_argument("--jobs", type=int, default=16)
    options = args.parse_args()
    root = ElementTree.parse(options.list_file).getroot()
    entries = [(e.findtext("Site", ""), e.findtext("Link", "")) for e in root.iter("Tessarin")]
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        for number, (entry, status) in enumerate(zip(entries, pool.map(check, entries)), 1):
            print("%d,%s,%s,%s" % (number, entry[0], entry[1], status))
    return 0


if __name__ == "__main__":
    sys.exit(main())
