#!/usr/bin/env bash
# Times how fast veltrane-check --discover reads access logs: makes a combined
# log of about SIZE_MB megabytes (1000 unless given) and its gzip copy in a
# scratch folder, then reads each with build/bench/log_read_bench (the
# reading, parsing, filtering and counting of --discover, without the checks)
# and compares with cat and zcat reading the same files; gzip-lines is the
# compressed log only split into lines, the reader's share of the time. The bench is built
# with -DVELTRANE_BUILD_BENCH=ON. The log's referring pages are on *.example
# hosts: nothing is fetched.
#
#   scripts/discover-timing.sh [SIZE_MB] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
size_mb=${1:-1000}
build=${2:-build}
bench=$build/bench/log_read_bench
[ -x "$bench" ] || { echo "build $bench first (-DVELTRANE_BUILD_BENCH=ON)" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-logs-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
log=$scratch/access.log

# A day of a busy site: most requests without a referer or from the site's
# own pages, some from search engines and social sites, and a few thousand
# pages of other sites, a few of them often. Some user agents carry escaped
# quotes, some clients are IPv6, and one line in 10000 is not in the format.
python3 - "$log" "$size_mb" <<'PY'
import random, sys
path, size = sys.argv[1], int(sys.argv[2]) * 1000 * 1000
rng = random.Random(7)
agents = ['Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0',
          'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Safari/537.36',
          'Mozilla/5.0 (compatible; Bot/2.1; +http://bot.example/) \\"quoted\\"',
          'curl/8.5.0']
own = ['https://mysite.example/', 'https://www.mysite.example/blog/post-%d', 'http://mysite.example/docs/%d']
others = ['https://www.google.com/', 'https://www.bing.com/', 'https://l.facebook.com/l.php?u=x',
          'https://t.co/abc', 'android-app://com.google.android.gm/']
pages = ['https://site%d.example/%s/article-%d' % (i, rng.choice(['blog', 'news', 'forum/t']), i * 7)
         for i in range(3000)]
written = 0
second = 0
with open(path, 'w') as out:
    while written < size:
        lines = []
        for _ in range(10000):
            second += rng.random() < 0.05
            h, m, s = (second // 3600) % 24, (second // 60) % 60, second % 60
            client = ('2001:db8::%x' % rng.randrange(65536)) if rng.random() < 0.1 else \
                '%d.%d.%d.%d' % (203, 0, rng.randrange(256), rng.randrange(256))
            r = rng.random()
            if r < 0.55:
                ref = '-'
            elif r < 0.85:
                ref = rng.choice(own).replace('%d', str(rng.randrange(500)))
            elif r < 0.95:
                ref = rng.choice(others)
            else:
                ref = pages[min(int(rng.paretovariate(1.2)) - 1, len(pages) - 1)] \
                    if rng.random() < 0.5 else rng.choice(pages)
            if rng.random() < 0.0001:
                lines.append('%s - - garbage without a time\n' % client)
                continue
            lines.append('%s - - [04/Jan/2027:%02d:%02d:%02d +0100] "GET /p/%d?x=%d HTTP/1.1" %d %d "%s" "%s"\n' % (
                client, h, m, s, rng.randrange(10000), rng.randrange(100),
                rng.choice((200, 200, 200, 304, 404)), rng.randrange(100000), ref, rng.choice(agents)))
        text = ''.join(lines)
        out.write(text)
        written += len(text)
PY
gzip -k -6 "$log"

mb() { echo "scale=1; $(stat -c %s "$1") / 1000000" | bc; }
seconds() { # the wall-clock seconds of a command, output discarded
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
rate() { echo "scale=0; $1 / $2" | bc; }

plain_mb=$(mb "$log")
echo "log: $plain_mb MB, gzip: $(mb "$log.gz") MB"
cat "$log" >/dev/null # into the page cache for every reader alike
cat "$log.gz" >/dev/null
for run in cat zcat plain gzip gzip-lines; do
    case $run in
    cat) t=$(seconds cat "$log") ;;
    zcat) t=$(seconds zcat "$log.gz") ;;
    plain) t=$(seconds "$bench" mysite.example "$log") ;;
    gzip) t=$(seconds "$bench" mysite.example "$log.gz") ;;
    gzip-lines) t=$(seconds "$bench" --lines-only mysite.example "$log.gz") ;;
    esac
    printf '%-10s %6.2f s  %5s MB/s of log\n' "$run" "$t" "$(rate "$plain_mb" "$t")"
done
"$bench" mysite.example "$log.gz"
# The reader's memory stays that of its buffers and the referring pages,
# whatever the log's size.
if [ -x /usr/bin/time ]; then
    /usr/bin/time -f 'gzip: peak memory %M KiB' "$bench" mysite.example "$log.gz" >/dev/null
fi
