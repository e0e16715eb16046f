#!/usr/bin/python3
"""Serves pages on several loopback addresses for the list benchmarks and
writes a list file that names them:

  list_server.py LIST_FILE [--hosts N] [--entries-per-host K] [--delay MS]
                 [--pages DIR [--count C]] [--endless] [--log FILE]

The hosts are 127.0.0.2, 127.0.0.3, ... (Linux answers on all of 127/8).
Without --pages every entry is the same small page that links to
mysite.example; with --pages the entries are the first C .html files under
DIR (held in memory), spread over the hosts in turn; with --endless every
answer is a body that never ends. Each answer waits --delay milliseconds
first. With --log, each answered request adds a line "HOST START END"
(seconds since the epoch) to FILE. The list file appears once every server
listens; the servers run until the process is killed."""
import argparse
import http.server
import os
import socketserver
import threading
import time
from pathlib import Path

PAGE = b'<html><body><p>post</p><a href="http://mysite.example/">me</a></body></html>'
PARAGRAPH = b"<p>" + b"lorem ipsum dolor sit amet " * 36 + b"</p>\n"

args = argparse.ArgumentParser()
args.add_argument("list_file")
args.add_argument("--hosts", type=int, default=16)
args.add_argument("--entries-per-host", type=int, default=16)
args.add_argument("--delay", type=float, default=0)
args.add_argument("--pages")
args.add_argument("--count", type=int, default=300)
args.add_argument("--endless", action="store_true")
args.add_argument("--log")
options = args.parse_args()

pages = {}
if options.pages:
    files = sorted(Path(options.pages).rglob("*.html"))[: options.count]
    pages = {"/" + str(f.relative_to(options.pages)): f.read_bytes() for f in files}


log_lock = threading.Lock()
log_file = open(options.log, "a", buffering=1) if options.log else None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        start = time.time()
        time.sleep(options.delay / 1000)
        if log_file:
            with log_lock:
                log_file.write("%s %.3f %.3f\n" % (self.server.server_address[0], start, time.time()))
        if options.endless:
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            chunk = b"%x\r\n%s\r\n" % (len(PARAGRAPH) * 64, PARAGRAPH * 64)
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                return
        body = pages.get(self.path.split("?")[0], PAGE) if pages else PAGE
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    request_queue_size = 128


servers = []
for n in range(options.hosts):
    server = Server(("127.0.0.%d" % (n + 2), 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    servers.append(server)

sites = []
if pages:
    for i, path in enumerate(pages):
        host, port = servers[i % len(servers)].server_address
        sites.append("http://%s:%d%s" % (host, port, path))
else:
    for i in range(options.entries_per_host):
        for server in servers:
            host, port = server.server_address
            sites.append("http://%s:%d/page/%d" % (host, port, i))

entries = "".join(
    "    <Tessarin>\r\n        <Site>%s</Site>\r\n        <Link>mysite.example</Link>\r\n"
    "        <Interval>12</Interval>\r\n        <Enabled>YES</Enabled>\r\n    </Tessarin>\r\n"
    % site
    for site in sites
)
with open(options.list_file + ".part", "w") as f:
    f.write("<Tessarins>\r\n" + entries + "</Tessarins>\r\n")
os.rename(options.list_file + ".part", options.list_file)
threading.Event().wait()
