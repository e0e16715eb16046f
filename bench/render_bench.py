#!/usr/bin/env python3
"""What rendering pages in a headless browser costs veltrane-check.

    python3 bench/render_bench.py [BUILD_DIR]

Serves pages on 127.0.0.1 and runs the command on lists of them, sampling
every 20 ms the memory (proportional set size) of the command and of every
process below it, the browsers included. Prints, for each run, its wall time and that
peak. Runs, each three times (the best time and the highest peak are shown):

  one page       one script page, --render always against never
  200 pages      200 pages of which 10 have the link only in a script,
                 --render auto against never
  20 scripts     20 script pages (every one needs rendering), --render auto

Run as root it sets VELTRANE_RENDER_NO_SANDBOX=1, as the tests do.
"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
CHECK = os.path.join(BUILD, "app", "veltrane-check")

SCRIPT_PAGE = (b"<html><body><p>partners</p><script>"
               b"const a = document.createElement('a'); a.href = 'https://mysite.example/';"
               b"document.body.appendChild(a);</script></body></html>")
# About the size of a small real page, with the link in its own bytes.
PLAIN_PAGE = (b"<html><body>" + b"<p>" + b"words " * 2000 + b"</p>" +
              b"<a href='https://mysite.example/'>me</a></body></html>")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        body = SCRIPT_PAGE if self.path.startswith("/script") else PLAIN_PAGE
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def descendants(root):
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(name))
        except (OSError, IndexError):
            pass
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


# Proportional set size: a page shared by the browser's processes counts
# once in all, not once in each, as resident sizes would.
def resident_kb(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def run(args, env):
    started = time.monotonic()
    process = subprocess.Popen([CHECK, "--no-history", *args], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    peak = 0
    while process.poll() is None:
        peak = max(peak, resident_kb(descendants(process.pid)))
        time.sleep(0.02)
    out = process.stdout.read().decode()
    return time.monotonic() - started, peak, out


def list_file(folder, paths, port):
    path = os.path.join(folder, "list.xml")
    with open(path, "w") as f:
        f.write("<Tessarins>\n")
        for p in paths:
            f.write("<Tessarin><Site>http://127.0.0.1:%d%s</Site>"
                    "<Link>https://mysite.example/</Link><Interval>12</Interval>"
                    "<Enabled>YES</Enabled></Tessarin>\n" % (port, p))
        f.write("</Tessarins>\n")
    return path


def measure(name, args, env, expect_ok):
    best, peak = None, 0
    for _ in range(3):
        seconds, kb, out = run(args, env)
        ok = out.count(",OK,")
        if ok != expect_ok:
            sys.exit("%s: %d entries OK, expected %d\n%s" % (name, ok, expect_ok, out))
        best = seconds if best is None else min(best, seconds)
        peak = max(peak, kb)
    print("%-34s %7.2f s  %7.1f MB peak" % (name, best, peak / 1024), flush=True)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_port
    env = dict(os.environ, XDG_DATA_HOME=tempfile.mkdtemp())
    if os.geteuid() == 0:
        env["VELTRANE_RENDER_NO_SANDBOX"] = "1"
    print("cores: %d, load average: %s" % (os.cpu_count(), open("/proc/loadavg").read().strip()))
    with tempfile.TemporaryDirectory() as folder:
        one = ["--site", "http://127.0.0.1:%d/script" % port, "--link", "https://mysite.example/"]
        for mode in ("never", "always"):
            seconds, kb, out = min((run(one + ["--render", mode], env) for _ in range(3)))
            print("%-34s %7.2f s  %7.1f MB peak  (%s)" % ("one page --render " + mode, seconds,
                                                           kb / 1024, out.strip()), flush=True)
        mixed = ["/plain%d" % i if i % 20 else "/script%d" % i for i in range(200)]
        mixed_list = list_file(folder, mixed, port)
        for mode, ok in (("never", 190), ("auto", 200)):
            measure("200 pages, 10 scripts --render " + mode,
                    ["--list", mixed_list, "--format", "csv", "--render", mode], env, ok)
        scripts_list = list_file(folder, ["/script%d" % i for i in range(20)], port)
        measure("20 script pages --render auto", ["--list", scripts_list, "--format", "csv"],
                env, 20)


main()
