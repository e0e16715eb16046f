#!/usr/bin/env bash
# The real window under a virtual display, checking one entry whose server
# (127.0.0.2) answers every request with "429 Too Many Requests",
# "Retry-After: 0" and a page whose only anchor has an href of HREF_MB
# megabytes (default 30; 0 for a short one):
#   scripts/window-rate-limited.sh [BUILD_DIR [SECONDS [HREF_MB]]]
# Starts build/app/veltrane with an empty home holding the list, clicks its
# Start button with xdotool, leaves it SECONDS (default 60), ends it, and
# prints how many requests the server answered, the times they began after
# the click, how many checks the history holds and the history file's size.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-60}
href_mb=${3:-30}
work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

/usr/bin/python3 - "$work" "$href_mb" <<'PY' &
import http.server, socketserver, sys, threading, time
work = sys.argv[1]
body = (b'<html><body><a href="http://mysite.example/' + b"a" * int(float(sys.argv[2]) * 1024 * 1024)
        + b'">me</a></body></html>')
log = open(work + "/requests.log", "a", buffering=1)

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        log.write("%s %.3f\n" % (self.path, time.time()))
        if self.path == "/robots.txt":
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(429)
        self.send_header("Retry-After", "0")
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    def handle_error(self, request, client_address):
        pass  # the window ended in the middle of an answer

server = Server(("127.0.0.2", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
site = "http://127.0.0.2:%d/page" % server.server_address[1]
with open(work + "/list.part", "w") as f:
    f.write("<Tessarins>\r\n    <Tessarin>\r\n        <Site>%s</Site>\r\n"
            "        <Link>mysite.example</Link>\r\n        <Interval>12</Interval>\r\n"
            "        <Enabled>YES</Enabled>\r\n    </Tessarin>\r\n</Tessarins>\r\n" % site)
import os
os.rename(work + "/list.part", work + "/list.xml")
threading.Event().wait()
PY
server_pid=$!
for _ in $(seq 100); do
    [[ -s $work/list.xml ]] && break
    sleep 0.1
done
mkdir -p "$work/home/data/Veltrane" "$work/home/config"
cp "$work/list.xml" "$work/home/data/Veltrane/tessarin.xml"
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config

# Inside the display: open the window, click Start (the toolbar's first
# button, below the menu bar), leave it the given time, then end it.
cat > "$work/inside.sh" <<INSIDE
set -e
"$build/app/veltrane" &
window_pid=\$!
id=\$(xdotool search --sync --name '^Veltrane\$' | head -1)
sleep 1
xdotool mousemove --window "\$id" 24 50
date +%s.%N > "$work/clicked"
xdotool click 1
sleep $seconds
kill \$window_pid
wait \$window_pid || true
INSIDE
xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/inside.sh"

clicked=$(cat "$work/clicked")
history=$XDG_DATA_HOME/Veltrane/history.sqlite
/usr/bin/python3 - "$work/requests.log" "$clicked" "$history" "$seconds" <<'PY'
import glob, os, sqlite3, sys
log, clicked, history, seconds = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4]
starts = [float(t) - clicked for path, t in (line.split() for line in open(log)) if path == "/page"]
print("requests for the page in %s s: %d" % (seconds, len(starts)))
print("they began at (s after the click): %s" % " ".join("%.1f" % s for s in starts[:12]))
size = sum(os.path.getsize(f) for f in glob.glob(history + "*"))  # with its journal
db = sqlite3.connect(history)
checks, longest = db.execute("select count(*), max(length(evidence)) from checks").fetchone()
db.close()
print("checks in the history: %d; longest evidence kept: %s bytes; history file: %.1f MB"
      % (checks, longest, size / 1e6))
PY
