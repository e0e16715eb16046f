#!/usr/bin/env python3
"""Compares two ways of rendering pages in headless Chromium: a browser
started per page with --dump-dom, and one browser kept for the run and
driven over its DevTools pipe. Serves N script pages on 127.0.0.1 and prints
the seconds per page of each way.

    python3 bench/render_modes.py [--browser PATH] [--pages N]
"""
import argparse, http.server, json, os, shutil, subprocess, tempfile, threading, time

PAGE = (b"<html><head><script>document.addEventListener('DOMContentLoaded',()=>{"
        b"const a=document.createElement('a');a.href='https://mysite.example/';"
        b"document.body.appendChild(a);});</script></head><body><p>page</p></body></html>")

FLAGS = ["--headless", "--disable-background-networking", "--disable-component-update",
         "--disable-sync", "--no-first-run", "--disable-default-apps", "--disable-extensions",
         "--no-default-browser-check", "--disable-gpu"]
if os.geteuid() == 0:
    FLAGS.append("--no-sandbox")


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


def per_page(browser, urls):
    for url in urls:
        profile = tempfile.mkdtemp()
        out = subprocess.run([browser, *FLAGS, "--user-data-dir=" + profile, "--dump-dom", url],
                             capture_output=True, check=True).stdout
        shutil.rmtree(profile)
        assert b"mysite.example" in out


class Pipe:
    def __init__(self, browser, profile):
        to_r, to_w = os.pipe()
        from_r, from_w = os.pipe()
        def fds():
            # Duplicated first: a pipe end that is already 3 or 4 would keep
            # its close-on-exec flag through dup2.
            read_end, write_end = os.dup(to_r), os.dup(from_w)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)
        self.proc = subprocess.Popen(
            [browser, *FLAGS, "--user-data-dir=" + profile, "--remote-debugging-pipe",
             "about:blank"], preexec_fn=fds, close_fds=False, stderr=subprocess.DEVNULL)
        os.close(to_r)
        os.close(from_w)
        self.w, self.r, self.buf, self.next = to_w, from_r, b"", 0

    def send(self, method, params=None, session=None):
        self.next += 1
        msg = {"id": self.next, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        os.write(self.w, json.dumps(msg).encode() + b"\0")
        return self.wait(lambda m: m.get("id") == self.next)["result"]

    def wait(self, match):
        while True:
            while b"\0" in self.buf:
                raw, self.buf = self.buf.split(b"\0", 1)
                m = json.loads(raw)
                if match(m):
                    return m
            self.buf += os.read(self.r, 1 << 20)


def one_browser(browser, urls):
    profile = tempfile.mkdtemp()
    pipe = Pipe(browser, profile)
    target = pipe.send("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = pipe.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    pipe.send("Page.enable", session=session)
    for url in urls:
        pipe.send("Page.navigate", {"url": url}, session)
        pipe.wait(lambda m: m.get("method") == "Page.loadEventFired")
        html = pipe.send("Runtime.evaluate", {"expression": "document.documentElement.outerHTML",
                                              "returnByValue": True}, session)
        assert "mysite.example" in html["result"]["value"]
    pipe.send("Browser.close")
    pipe.proc.wait()
    shutil.rmtree(profile)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--browser", default=shutil.which("chromium-headless-shell")
                        or shutil.which("chromium"))
    parser.add_argument("--pages", type=int, default=10)
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    urls = ["http://127.0.0.1:%d/p%d" % (server.server_port, i) for i in range(args.pages)]
    for name, way in (("browser per page", per_page), ("one browser, DevTools pipe", one_browser)):
        started = time.monotonic()
        way(args.browser, urls)
        seconds = time.monotonic() - started
        print("%-28s %d pages  %.2f s  %.3f s/page" % (name, args.pages, seconds,
                                                        seconds / args.pages))


main()
