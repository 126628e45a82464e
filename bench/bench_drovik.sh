#!/usr/bin/env bash
# Drovik's memory while it streams a large download: a local server (Python,
# the body made on the fly, never stored) sends SIZE MB to 127.0.0.1; Drovik
# runs on a private session bus and files into a scratch home. Its resident
# memory (VmRSS from /proc, sampled every 20 ms) is printed at the start, at
# the peak and at the end, with the transfer rate. Goal: the peak lies less
# than 10 MB above the start.
#
#     bench/bench_drovik.sh [build folder, default build] [size in MB, default 500]
set -euo pipefail

if [ -z "${DROVIK_BENCH_BUS:-}" ]; then
  export DROVIK_BENCH_BUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi

build=${1:-build}
megabytes=${2:-500}
drovik="$build/bin/drovik"
[ -x "$drovik" ] || { echo "bench_drovik.sh: $drovik not built (ninja -C $build drovik)" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnoke-bench-drovik.XXXXXX")
server_pid=""
drovik_pid=""
cleanup() {
  [ -n "$drovik_pid" ] && kill "$drovik_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# The server: one body of the given size with its length, in 64 KB writes.
cat >"$scratch/serve.py" <<'PY'
import http.server, socketserver, sys
size = int(sys.argv[1]) * 1024 * 1024
block = bytes(range(256)) * 256
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "audio/mpeg")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        left = size
        while left > 0:
            chunk = block if left >= len(block) else block[:left]
            self.wfile.write(chunk)
            left -= len(chunk)
    def log_message(self, *args):
        pass
with socketserver.TCPServer(("127.0.0.1", 0), Handler) as server:
    print(server.server_address[1], flush=True)
    server.serve_forever()
PY
python3 "$scratch/serve.py" "$megabytes" >"$scratch/port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$scratch/port" ] && break; sleep 0.1; done
port=$(head -n1 "$scratch/port")
[ -n "$port" ] || { echo "bench_drovik.sh: the local server did not start" >&2; exit 1; }

mkdir -p "$scratch/home" "$scratch/config" "$scratch/run"
chmod 700 "$scratch/run"
printf 'XDG_MUSIC_DIR="%s"\nXDG_DOWNLOAD_DIR="%s"\n' "$scratch/home/Music" "$scratch/home/Downloads" \
  >"$scratch/config/user-dirs.dirs"
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen \
  "$drovik" >"$scratch/drovik.log" 2>&1 &
drovik_pid=$!

send() { # class id [text]: the reply's printed form
  local bytes=""
  if [ -n "${3:-}" ]; then
    bytes=$(printf '%s' "$3" | od -An -tu1 -v | tr -s ' \n' ',' | sed 's/^,//; s/,$//')
  fi
  dbus-send --session --print-reply --dest=org.varnoke.Drvk /org/varnoke/Events org.varnoke.Events.Send \
    string:"$1" string:"$2" "array:byte:$bytes" 2>/dev/null
}
for _ in $(seq 100); do send Drvk Cntd >/dev/null && break; sleep 0.1; done

rss() { awk '/^VmRSS/ {print $2}' "/proc/$drovik_pid/status"; }
start_rss=$(rss)
order="<plist><array><dict><key>url</key><string>http://127.0.0.1:$port/big.mp3</string>"
order+="<key>title</key><string>Bench</string><key>site</key><string>Bench</string></dict></array></plist>"
started=$(date +%s.%N)
send Drvk Drvk "$order" | grep -q "int32 0" || { echo "bench_drovik.sh: the order was refused" >&2; exit 1; }

# Sampled until 'Cntd' answers 0 (the reply's two bytes are 00 00).
peak_rss=$start_rss
while true; do
  now=$(rss)
  [ "$now" -gt "$peak_rss" ] && peak_rss=$now
  if send Drvk Cntd | tr -d '\n' | grep -q "array of bytes \[ *00 00 *\]"; then
    break
  fi
  sleep 0.02
done
ended=$(date +%s.%N)
end_rss=$(rss)

file="$scratch/home/Music/Podcasts/Bench/big.mp3"
bytes=$(stat -c %s "$file" 2>/dev/null || echo 0)
expected=$((megabytes * 1024 * 1024))
[ "$bytes" -eq "$expected" ] || { echo "bench_drovik.sh: got $bytes bytes of $expected" >&2; cat "$scratch/drovik.log" >&2; exit 1; }

awk -v s="$start_rss" -v p="$peak_rss" -v e="$end_rss" -v b="$bytes" -v t0="$started" -v t1="$ended" 'BEGIN {
  printf "drovik resident memory: start %.1f MB, peak %.1f MB, end %.1f MB\n", s/1024, p/1024, e/1024
  printf "peak growth: %.1f MB (goal: under 10 MB)\n", (p-s)/1024
  printf "transfer: %.0f MB in %.2f s = %.1f MB/s\n", b/1048576, t1-t0, b/1048576/(t1-t0)
  exit ((p-s)/1024 < 10 ? 0 : 1)
}'
