#!/usr/bin/env bash
# Makes a sample report and its screenshot in headless Chromium, for the
# README: docs/report.png. Run by hand, not in CI:
#
#     scripts/report-screenshot.sh build [docs/report.png]
#
# It serves a few pages from 127.0.0.1, back-dates 30 days of checks into a
# scratch history (four runs a day), checks the list once more with
# --report and photographs the page. Needs python3 and Debian's chromium or
# chromium-headless-shell.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [OUT.png]}
out=${2:-docs/report.png}
check=$(realpath "$build/app/veltrane-check")
browser=$(command -v chromium-headless-shell || command -v chromium || true)
[ -n "$browser" ] || { echo "install chromium or chromium-headless-shell" >&2; exit 1; }

work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/pages" "$work/data"
echo '<p>Thanks to <a href="http://mysite.example/">my site</a></p>' > "$work/pages/ok.html"
echo '<p>Links: <a rel="nofollow" href="http://mysite.example/">my site</a></p>' > "$work/pages/nofollow.html"
echo '<p>Links: <a href="http://elsewhere.example/">them</a></p>' > "$work/pages/gone.html"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$work/pages" "$port" > /dev/null 2>&1 &
server=$!
until python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/ok.html')" 2>/dev/null; do
    sleep 0.2
done

base=http://127.0.0.1:$port
sites=(
    "$base/ok.html?blog=travel-notes"
    "$base/ok.html?blog=kitchen-garden"
    "$base/gone.html?blog=weekly-roundup"
    "$base/ok.html?blog=cycling-club"
    "$base/nofollow.html?forum=thread-112"
    "$base/missing.html?blog=old-partner"
    "$base/gone.html?blog=moved-host"
    "$base/gone.html?directory=new-listing"
    "$base/ok.html?blog=<b>shown-as-typed</b>"
    "$base/ok.html?blog=photo-walks"
)
{
    echo '<Tessarins>'
    for site in "${sites[@]}"; do
        site=$(printf '%s' "$site" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g')
        echo "<Tessarin><Site>$site</Site><Link>mysite.example</Link></Tessarin>"
    done
    echo '</Tessarins>'
} > "$work/list.xml"

export XDG_DATA_HOME=$work/data
"$check" --list "$work/list.xml" > /dev/null || true
# 30 days of earlier runs: the weekly roundup lost the link 9 days ago, the
# old partner's site has been gone for 5 days, the forum has always said
# nofollow, the moved blog was down for 3 days from a week ago and came back
# without the link, and the directory listing never had it.
python3 - "$XDG_DATA_HOME/Veltrane/history.sqlite" <<'PY'
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1])
entries = db.execute("SELECT id, site FROM entries ORDER BY id").fetchall()
now = int(time.time())
start = now - 30 * 86400
db.execute("DELETE FROM checks")  # the run that made the database
for step in range(30 * 4):
    when = start + step * 6 * 3600
    days_ago = (now - when) / 86400
    run = None
    for entry, site in entries:
        verdict, http = 0, 200
        if "weekly-roundup" in site and days_ago < 9: verdict = 2
        if "thread-112" in site: verdict = 3
        if "old-partner" in site and days_ago < 5: verdict, http = 4, 404
        if "moved-host" in site and days_ago < 7: verdict, http = 5, 503
        if "moved-host" in site and days_ago < 4: verdict, http = 2, 200
        if "new-listing" in site: verdict = 2
        cursor = db.execute("INSERT INTO checks (entry, time, verdict, http_status, transfer_end, run) VALUES (?, ?, ?, ?, 'complete', ?)",
                            (entry, when, verdict, http, run))
        if run is None:
            run = cursor.lastrowid
            db.execute("UPDATE checks SET run = ? WHERE id = ?", (run, run))
db.commit()
PY
"$check" --list "$work/list.xml" --report "$work/report.html" \
    --report-title "mysite.example: backlinks" > /dev/null || true
"$browser" --headless --no-sandbox --disable-gpu --disable-background-networking \
    --disable-component-update --no-first-run --user-data-dir="$work/browser" \
    --hide-scrollbars --window-size=1100,1450 --screenshot="$work/shot.png" \
    "file://$work/report.html" > /dev/null 2>&1
cp "$work/shot.png" "$out"
cp "$work/report.html" "${out%.png}.html"
echo "wrote $out and ${out%.png}.html"
