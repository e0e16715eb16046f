#!/usr/bin/env python3
"""Serves the same generated page at every path on 127.0.0.1 for the memory
figure: serve_pages.py PORT_FILE PAGE_BYTES. Writes the port it listens on to
PORT_FILE and serves until it is killed."""
import http.server
import socketserver
import sys

port_file, page_bytes = sys.argv[1], int(sys.argv[2])
anchor = b'<a href="http://mysite.example/">home</a>'
head = b"<html><head><title>page</title></head><body>"
tail = b"</body></html>"
paragraph = b"<p>" + b"lorem ipsum dolor sit amet " * 36 + b"</p>\n"
filler = paragraph * ((page_bytes - len(head) - len(tail) - len(anchor)) // len(paragraph))
# The anchor comes last, so every page is read and parsed to its end.
page = head + filler + anchor + tail


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


with Server(("127.0.0.1", 0), Handler) as server:
    with open(port_file, "w") as f:
        f.write(str(server.server_address[1]))
    server.serve_forever()
