#!/usr/bin/env bash
# Times the real Varnoke, window and all, refreshing feeds of 50 items beside
# newsboat on the same feeds in the same run.
#
# The default layout is the one of the web: 500 feeds spread over 10 hosts
# (the loopback addresses 127.0.0.2 ... 127.0.0.11, 50 feeds each), served
# as static files by nginx, over plain HTTP on one port and over TLS (HTTP/2
# offered) on another, with keep-alive. A throw-away certificate authority
# made with openssl signs one server certificate naming the 10 addresses;
# both programs are given it in SSL_CERT_FILE. newsboat's libcurl (GnuTLS)
# reads only the system bundle, so newsboat runs in a private mount
# namespace (unshare) in which that bundle holds the benchmark's authority
# too. Each program, display mode and transport is run 3 times (fresh
# profile and cache each time) and the medians are printed, with the ratios
# Varnoke/newsboat and the goals: at most 0.3x newsboat's CPU in the "new"
# round, 0.05x in the "304" round, 0.3x its wall time, and fewer than 10 TLS
# handshakes per host per round. nginx's access log records per request the
# server address and port, the connection's serial number and its request
# count, whether the TLS session was resumed, the status and the request;
# from it the script counts per host and round the TCP connections (plain)
# and TLS handshakes (a new connection on the TLS port; resumed ones are
# shown apart). A connection that never carries a request (a refused
# certificate, say) is not in that log, so it is not counted.
#
# --single keeps the earlier layout, for comparison with earlier figures:
# one bench_refresh --serve server on 127.0.0.1 (HTTP/1.0, no keep-alive)
# with N feeds, one run each, and Liferea as a third program.
#
# Varnoke runs in a scratch profile on a private session bus, once per
# display mode: offscreen (QT_QPA_PLATFORM=offscreen) and xvfb (a real X
# server without GPU, the web view drawn by Mesa's software OpenGL). Each
# mode has two rounds: "new" is the first start with empty caches, "304" a
# restart on the same profile, in which every server answers 304 (the
# program forgets its check times when it quits, so a start checks every
# feed; nginx answers If-Modified-Since and If-None-Match on its files). A
# round runs from its first feed request (the server's log) until the
# process tree is quiet (under 5 % of a core for 1 s) after the last feed's
# diagnostic line ("Http Gotton Newly" / "Http Not Modified"), so the
# drawing of the last feeds counts, as it does for Liferea.
# newsboat runs `newsboat -x reload` (reload-threads 6) twice: its wall time
# is the whole run. Liferea (--single only) starts under the same Xvfb with
# an OPML feed list (it updates every feed at start: "new"), then its D-Bus
# Refresh method starts the "304" round; a Liferea round ends when its
# process tree is quiet after the last request.
#
# Figures come from bench/tree_meter.py: CPU seconds (user + system) of the
# whole process tree, web helpers included, wall seconds, and the tree's
# peak RSS (summed over its processes, so shared libraries count once per
# process). Start-up is process start to the window shown and to the first
# request; the longest window pause is read from "The window paused for N
# ms" lines when the program writes them. Each Xvfb mode also measures 5 s
# of an idle window after the round and saves a screenshot of a local page
# opened in the web view (shots/ under the build folder).
#
# More modes compare how the web view is drawn under Xvfb:
#   xvfb-nogpu      QTWEBENGINE_CHROMIUM_FLAGS += --disable-gpu
#   xvfb-nogpucomp  QTWEBENGINE_CHROMIUM_FLAGS += --disable-gpu-compositing
#   xvfb-quicksw    QT_QUICK_BACKEND=software
#   xvfb-nogpu-quicksw  both --disable-gpu and QT_QUICK_BACKEND=software
# newsboat sends no conditional request to these feeds (it keeps no
# Last-Modified or ETag of them), so both its runs are full downloads; the
# details lines list the answers each program got. nginx, newsboat,
# Liferea, Xvfb and ImageMagick are installed with apt-get when missing (on
# a desktop, installing nginx also enables its system service on port 80);
# none is needed by make test.
#
#     bench/bench_refresh_window.sh [--build DIR] [--modes "offscreen xvfb"] [--hosts 10]
#         [--feeds-per-host 50] [--runs 3] [--transports "plain tls"]
#     bench/bench_refresh_window.sh --single [--build DIR] [--counts "200"] [--modes "offscreen xvfb"]
set -euo pipefail

usage() {
  sed -n '/^#     bench/,/^set -euo/p' "$0" | sed '$d; s/^#//' >&2
  exit 2
}

build=build
layout=hosts
counts=200
modes="offscreen xvfb"
host_count=10
feeds_per_host=50
runs=3
transports="plain tls"
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || [ "$1" = --single ] || usage
  case $1 in
    --single) layout=single; shift; continue ;;
    --build) build=$2 ;;
    --counts) counts=$2 ;;
    --modes) modes=$2 ;;
    --hosts) host_count=$2 ;;
    --feeds-per-host) feeds_per_host=$2 ;;
    --runs) runs=$2 ;;
    --transports) transports=$2 ;;
    *) usage ;;
  esac
  shift 2
done
items=50
here=$(cd "$(dirname "$0")" && pwd)
meter=("python3" "$here/tree_meter.py")
varnoke="$build/bin/varnoke"
bench="$build/bin/bench_refresh"

fail() {
  echo "bench_refresh_window.sh: $*" >&2
  exit 1
}

[ -x "$varnoke" ] || fail "$varnoke not built (ninja -C $build varnoke)"
[ -x "$bench" ] || fail "$bench not built (ninja -C $build bench_refresh)"
for count in $counts; do
  [[ $count =~ ^[1-9][0-9]{0,4}$ ]] || fail "feed count \"$count\" is not a number from 1 to 99999"
done
[[ $host_count =~ ^[1-9][0-9]{0,2}$ ]] && [ "$host_count" -le 250 ] ||
  fail "host count \"$host_count\" is not a number from 1 to 250 (127.0.0.2 and up)"
[[ $feeds_per_host =~ ^[1-9][0-9]{0,3}$ ]] || fail "feeds per host \"$feeds_per_host\" is not a number from 1 to 9999"
[[ $runs =~ ^[1-9]$ ]] || fail "runs \"$runs\" is not a number from 1 to 9"
[ -n "$transports" ] || fail "no transport given (plain, tls)"
for transport in $transports; do
  case $transport in
    plain | tls) ;;
    *) fail "unknown transport \"$transport\" (plain, tls)" ;;
  esac
done
[ -n "$modes" ] || fail "no mode given"
for mode in $modes; do
  case $mode in
    offscreen | xvfb | xvfb-nogpu | xvfb-nogpucomp | xvfb-quicksw | xvfb-nogpu-quicksw) ;;
    *) fail "unknown mode \"$mode\" (offscreen, xvfb, xvfb-nogpu, xvfb-nogpucomp, xvfb-quicksw, xvfb-nogpu-quicksw)" ;;
  esac
done
needs_screen=""
if [ "$layout" = single ] || [ "$modes" != offscreen ]; then needs_screen=1; fi

# ---- Peers and tools ----

missing=()
command -v newsboat >/dev/null || missing+=(newsboat)
if [ "$layout" = single ]; then
  command -v liferea >/dev/null || missing+=(liferea)
else
  command -v nginx >/dev/null || missing+=(nginx)
  command -v openssl >/dev/null || missing+=(openssl)
  command -v unshare >/dev/null || missing+=(util-linux)
fi
if [ -n "$needs_screen" ]; then
  command -v Xvfb >/dev/null || missing+=(xvfb)
  command -v xdpyinfo >/dev/null || missing+=(x11-utils)
  command -v import >/dev/null || missing+=(imagemagick)
fi
command -v dbus-daemon >/dev/null || missing+=(dbus)
command -v gdbus >/dev/null || missing+=(libglib2.0-bin)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "bench_refresh_window.sh: installing ${missing[*]}" >&2
  $sudo apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# ---- Scratch folder, server, screen and bus; all stopped on exit ----

scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnoke-bench-window.XXXXXX")
shots="$build/shots/bench_refresh_window"
mkdir -p "$shots"
server_pid=""
xvfb_pid=""
bus_pid=""
meter_pid=""
stop_meter() {
  [ -n "$meter_pid" ] || return 0
  kill -TERM "$meter_pid" 2>/dev/null || true
  for _ in $(seq 150); do kill -0 "$meter_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$meter_pid" 2>/dev/null || true
  wait "$meter_pid" 2>/dev/null || true
  meter_pid=""
}
cleanup() {
  # A round runs in a child shell with a meter of its own: end those first.
  pkill -TERM -P $$ 2>/dev/null || true
  sleep 0.5
  stop_meter
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

display=":$((90 + RANDOM % 400))"
if [ -n "$needs_screen" ]; then
  Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo -display "$display" >/dev/null 2>&1 || fail "Xvfb did not start on $display"
fi

mkdir -p "$scratch/run"
chmod 700 "$scratch/run"
# A bus that starts no services: a portal or an accessibility bus started
# for a program would run outside its process tree, unmeasured.
cat >"$scratch/bus.conf" <<'BUS'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
BUS
read -r bus_address bus_pid < <(dbus-daemon --config-file="$scratch/bus.conf" --fork --print-address=1 --print-pid=1 |
  paste -s -d ' ')
[ -n "$bus_pid" ] || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS="$bus_address"
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY no_proxy NO_PROXY

start_server() { # feeds folder
  "$bench" --serve "$1" "$items" "$2/requests.log" >"$2/port" &
  server_pid=$!
  for _ in $(seq 100); do [ -s "$2/port" ] && break; sleep 0.1; done
  port=$(head -n1 "$2/port")
  [ -n "$port" ] || fail "the local server did not start"
}

check_server() {
  kill -0 "$server_pid" 2>/dev/null || fail "the local server stopped ($1)"
}

stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

# ---- The hosts layout: feed files, certificates and nginx ----

# 127.0.0.2 ... : every address of 127/8 answers on Linux.
hosts_list=""
for ((host = 0; host < host_count; host++)); do hosts_list+="${hosts_list:+ }127.0.0.$((host + 2))"; done

# A free TCP port on every loopback address (none listens on it anywhere).
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("0.0.0.0", 0)); print(s.getsockname()[1])'
}

# Host H holds feeds H*per ... H*per+per-1 as www/ADDRESS/feed/N, and the page.
write_feed_files() { # folder
  local host=0 address
  for address in $hosts_list; do
    "$bench" --write "$1/www/$address" "http://$address" $((host * feeds_per_host)) "$feeds_per_host" "$items" ||
      fail "cannot write the feed files of $address"
    host=$((host + 1))
  done
}

# A throw-away authority and one server certificate naming every address;
# bundle.pem is the system's authorities and this one, for newsboat.
make_certificates() { # folder
  local folder=$1/tls names="" address
  mkdir -p "$folder"
  for address in $hosts_list; do names+="${names:+,}IP:$address"; done
  {
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Varnoke bench authority" \
      -keyout "$folder/authority.key" -out "$folder/authority.pem" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" &&
      openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.2" -keyout "$folder/server.key" -out "$folder/server.csr" &&
      printf "subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n" \
        "$names" >"$folder/server.ext" &&
      openssl x509 -req -days 2 -in "$folder/server.csr" -CA "$folder/authority.pem" -CAkey "$folder/authority.key" \
        -CAcreateserial -extfile "$folder/server.ext" -out "$folder/server.pem" &&
      openssl verify -CAfile "$folder/authority.pem" "$folder/server.pem"
  } >"$folder/openssl.log" 2>&1 || { cat "$folder/openssl.log" >&2; fail "openssl could not make the certificates"; }
  local system_bundle=/etc/ssl/certs/ca-certificates.crt
  { [ -f "$system_bundle" ] && cat "$system_bundle"; cat "$folder/authority.pem"; } >"$folder/bundle.pem"
}

# One server block per address: plain on $plain_port, TLS with HTTP/2 on
# $tls_port. The log's first three fields are those of bench_refresh's log
# (time, status, path), so one set of readers serves both layouts.
write_nginx_config() { # folder
  local folder=$1 address http2_listen=" http2" http2_line="" user_line=""
  # nginx 1.25.1 turned "listen ... http2" into a directive of its own.
  if printf '%s\n' "1.25.1" "$(nginx -v 2>&1 | sed 's|.*/||')" | sort -V -C; then
    http2_listen="" http2_line="http2 on;"
  fi
  # Started by root, the workers would run as nobody, who cannot read the scratch folder.
  [ "$(id -u)" -ne 0 ] || user_line="user root;"
  mkdir -p "$folder/nginx/temp"
  {
    cat <<NGINX
$user_line
worker_processes 1;
daemon off;
pid $folder/nginx/nginx.pid;
events { worker_connections 4096; }
http {
  log_format bench '\$msec \$status \$uri \$server_addr \$server_port \$connection \$connection_requests '
                   '\$ssl_session_reused \$ssl_protocol "\$request"';
  access_log $folder/requests.log bench;
  client_body_temp_path $folder/nginx/temp/body;
  proxy_temp_path $folder/nginx/temp/proxy;
  fastcgi_temp_path $folder/nginx/temp/fastcgi;
  uwsgi_temp_path $folder/nginx/temp/uwsgi;
  scgi_temp_path $folder/nginx/temp/scgi;
  default_type application/rss+xml;
  sendfile on;
  keepalive_timeout 75s;
  keepalive_requests 1000;
  etag on;
  if_modified_since exact;
  ssl_certificate $folder/tls/server.pem;
  ssl_certificate_key $folder/tls/server.key;
  ssl_session_cache shared:bench:10m;
  $http2_line
NGINX
    for address in $hosts_list; do
      cat <<NGINX
  server {
    listen $address:$plain_port;
    listen $address:$tls_port ssl$http2_listen;
    root $folder/www/$address;
    location = /page { default_type text/html; }
  }
NGINX
    done
    echo "}"
  } >"$folder/nginx/nginx.conf"
}

listening_everywhere() {
  local address port
  for address in $hosts_list; do
    for port in $plain_port $tls_port; do
      (exec 3<>"/dev/tcp/$address/$port") 2>/dev/null || return 1
    done
  done
}

start_nginx() { # folder
  plain_port=$(free_port)
  tls_port=$(free_port)
  [ "$plain_port" != "$tls_port" ] || tls_port=$(free_port)
  write_nginx_config "$1"
  nginx -t -p "$1/nginx" -c "$1/nginx/nginx.conf" -e "$1/nginx/error.log" >"$1/nginx/test.log" 2>&1 ||
    { cat "$1/nginx/test.log" >&2; fail "nginx refused its configuration"; }
  nginx -p "$1/nginx" -c "$1/nginx/nginx.conf" -e "$1/nginx/error.log" >/dev/null 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do listening_everywhere && break; sleep 0.1; done
  listening_everywhere || { cat "$1/nginx/error.log" >&2; fail "nginx did not listen on every address"; }
}

# Sets newsboat_run to the command that runs newsboat where the system's
# bundle of authorities is `bundle` (its libcurl reads only that file,
# whatever SSL_CERT_FILE says): a private mount namespace, in a user
# namespace when not root. unshare and sh exec, so the metered process is
# newsboat itself. Without a bundle, plain newsboat.
choose_newsboat_run() { # [bundle]
  newsboat_run=(newsboat)
  [ -n "${1:-}" ] || return 0
  newsboat_run=(unshare -m --propagation private)
  [ "$(id -u)" -eq 0 ] || newsboat_run=(unshare -r -m --propagation private)
  newsboat_run+=(sh -c 'mount --bind "$0" /etc/ssl/certs/ca-certificates.crt && exec newsboat "$@"' "$1")
}

# ---- Reading the records ----

now() { echo "$EPOCHREALTIME"; }
requests_so_far() { wc -l <"$1/requests.log"; }

# Time of the first feed request after line $2 of the request log.
first_request_after() {
  awk -v skip="$2" 'NR > skip && $3 ~ /^\/feed\/[0-9]+$/ { print $1; exit }' "$1/requests.log"
}

# Time of the last feed request after line $2 of the request log.
last_request_after() {
  awk -v skip="$2" 'NR > skip && $3 ~ /^\/feed\/[0-9]+$/ { last = $1 } END { print last }' "$1/requests.log"
}

feed_requests_after() {
  awk -v skip="$2" 'NR > skip && $3 ~ /^\/feed\/[0-9]+$/ { n++ } END { print n + 0 }' "$1/requests.log"
}

# The servers' answers to feed requests after line $2, as "STATUS:COUNT ...".
answers_after() {
  awk -v skip="$2" 'NR > skip && $3 ~ /^\/feed\/[0-9]+$/ { n[$2]++ } END { for (s in n) printf "%s:%d,", s, n[s] }' \
    "$1/requests.log" | sed 's/,$//'
}

# The per-feed diagnostic lines of Varnoke's standard output: outcomes of a fetch.
feed_line_pattern='^  Http (Gotton Newly|Gotton Every|Not Modified) *:|^# Http (Not Found Err|Unavailable Err|Error \[)'

feed_lines() {
  [ -f "$1.out" ] || { echo 0; return; }
  grep -cE "$feed_line_pattern" <(cut -f2- "$1.out") || true
}

# Time of the N-th per-feed line.
nth_feed_line_time() {
  awk -F'\t' -v n="$2" -v pattern="$feed_line_pattern" '$2 ~ pattern && ++seen == n { print $1; exit }' "$1.out"
}

first_line_time() { # prefix pattern
  awk -F'\t' -v pattern="$2" '$2 ~ pattern { print $1; exit }' "$1.out"
}

longest_pause() { # prefix from to
  awk -F'\t' -v from="$2" -v to="$3" '
    $1 >= from && $1 <= to && $2 ~ /^  The window paused for [0-9]+ ms/ {
      split($2, words, " "); if (words[5] + 0 > longest) longest = words[5] + 0; found = 1 }
    END { if (found) print longest "ms"; else print "not-logged" }' "$1.out"
}

process_start() { head -n1 "$1.cpu" | cut -d' ' -f1; }

# CPU seconds and peak MB of the tree between two times.
tree_window() { "${meter[@]}" window "$1" "$2" "$3"; }

# The first time after $2 at which the tree used under 5 % of a core for 1 s.
quiet_after() {
  awk -v after="$2" '
    { time[NR] = $1; cpu[NR] = $2 }
    END {
      for (i = 1; i <= NR; i++) {
        if (time[i] < after) continue
        for (j = i; j <= NR && time[j] - time[i] < 1; j++) ;
        if (j > NR) break
        if ((cpu[j] - cpu[i]) / (time[j] - time[i]) < 0.05) { print time[i]; exit }
      }
      print time[NR]
    }' "$1.cpu"
}

wait_until() { # seconds command...
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    kill -0 "$meter_pid" 2>/dev/null || return 1
    sleep 0.2
  done
}

at_least() { [ "$("$1" "$2")" -ge "$3" ]; } # reader argument count

# Per host, the connections that carried a request to `port` in lines
# skip+1 ... upto of the log, and how many of those resumed a TLS session,
# as "ADDRESS:CONNECTIONS:RESUMED,..." over every host; "-" without a port
# (the single layout's server logs no connections).
connections_per_host() { # folder skip upto port
  [ -n "$4" ] || { echo -; return; }
  awk -v skip="$2" -v upto="$3" -v port="$4" -v hosts="$hosts_list" '
    NR > skip && NR <= upto && $5 == port && !seen[$6]++ { made[$4]++; if ($8 == "r") resumed[$4]++ }
    END {
      count = split(hosts, list, " ")
      for (i = 1; i <= count; i++) printf "%s%s:%d:%d", (i > 1 ? "," : ""), list[i], made[list[i]], resumed[list[i]]
      print ""
    }' "$1/requests.log"
}

# ---- Varnoke ----

# Sets the display for a mode in the current shell's environment.
choose_display() {
  unset QT_QUICK_BACKEND DISPLAY
  QT_QPA_PLATFORM=xcb
  QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox"
  case $1 in
    offscreen) QT_QPA_PLATFORM=offscreen ;;
    xvfb) ;;
    xvfb-nogpu) QTWEBENGINE_CHROMIUM_FLAGS+=" --disable-gpu" ;;
    xvfb-nogpucomp) QTWEBENGINE_CHROMIUM_FLAGS+=" --disable-gpu-compositing" ;;
    xvfb-quicksw) export QT_QUICK_BACKEND=software ;;
    xvfb-nogpu-quicksw)
      QTWEBENGINE_CHROMIUM_FLAGS+=" --disable-gpu"
      export QT_QUICK_BACKEND=software
      ;;
  esac
  [ "$1" = offscreen ] || export DISPLAY="$display"
  export QT_QPA_PLATFORM QTWEBENGINE_CHROMIUM_FLAGS
}

use_profile() { # folder
  export HOME="$1/home" XDG_CONFIG_HOME="$1/home/.config" XDG_DATA_HOME="$1/home/.local/share"
  export XDG_CACHE_HOME="$1/home/.cache" XDG_RUNTIME_DIR="$scratch/run"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
}

send_varnoke() { # class id text
  local bytes
  bytes=$(printf "%s" "$3" | od -An -tu1 | tr -s " \n" "," | sed "s/^,//; s/,$//")
  [ -n "$bytes" ] || bytes=0
  dbus-send --session --print-reply --dest=org.varnoke.Rssv /org/varnoke/Events \
    org.varnoke.Events.Send "string:$1" "string:$2" "array:byte:$bytes" >/dev/null 2>&1
}

# One start of Varnoke: waits for every feed, then measures the idle window
# (and takes a screenshot under Xvfb), then quits. Prints
# "cpu wall peak start_shown start_request start_cached pause idle failures
# answers idle_with_page quit connections" (idle figures in CPU seconds per
# second; quit is the time from the quit message to the end of the whole
# tree; connections as connections_per_host gives them for $count_port).
# The label names its records (default: the mode); $page_url is the page
# opened in the web view.
varnoke_round() { # folder feeds round mode [label]
  local folder=$1 feeds=$2 round=$3 mode=$4 label=${5:-$4}
  local prefix="$folder/$label-$round" skip
  skip=$(requests_so_far "$folder")
  "${meter[@]}" run "$prefix" -- "$varnoke" &
  meter_pid=$!
  wait_until $((60 + feeds / 5)) at_least feed_lines "$prefix" "$feeds" ||
    { tail -n 20 "$prefix.out" >&2; fail "Varnoke ($mode, $round) did not finish $feeds feeds"; }
  local first last begun shown cached ended
  begun=$(process_start "$prefix")
  first=$(first_request_after "$folder" "$skip")
  last=$(nth_feed_line_time "$prefix" "$feeds")
  if [ -z "$first" ]; then
    grep -E '^# Http' <(cut -f2- "$prefix.out") | sort | uniq -c | sort -rn | head -n 5 >&2 || true
    fail "no request of Varnoke ($label, $round) reached the server"
  fi
  shown=$(first_line_time "$prefix" '^  viewer window shown')
  cached=$(first_line_time "$prefix" '^  All cached feeds are shown')
  # As for Liferea, the round ends when the tree is quiet after its last
  # feed: the window's drawing of the last feeds counts.
  sleep 2
  ended=$(quiet_after "$prefix" "$last")
  local connections
  connections=$(connections_per_host "$folder" "$skip" "$(requests_so_far "$folder")" "${count_port:-}")
  read -r cpu _ < <(tree_window "$prefix" "$first" "$ended")
  "${meter[@]}" byname "$prefix" "$first" "$ended" | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2 }' >"$prefix.byname"
  read -r _ peak < <(tree_window "$prefix" "$begun" "$ended")
  local idle_from idle
  idle_from=$(now)
  sleep 5
  read -r idle _ < <(tree_window "$prefix" "$idle_from" "$(now)")
  local answers idle_page=-
  answers=$(answers_after "$folder" "$skip")
  if [ "$mode" != offscreen ] && [ "$round" = new ]; then
    send_varnoke GURL GURL "$page_url" || true
    sleep 4
    import -display "$display" -window root "$shots/varnoke-$label-$feeds.png" 2>/dev/null || true
    idle_from=$(now)
    sleep 5
    read -r idle_page _ < <(tree_window "$prefix" "$idle_from" "$(now)")
    idle_page=$(awk -v cpu="$idle_page" 'BEGIN { printf "%.3f", cpu / 5 }')
  fi
  local quit_sent quit=not-within-10-s
  quit_sent=$(now)
  send_varnoke aevt quit "" || true
  for _ in $(seq 100); do
    kill -0 "$meter_pid" 2>/dev/null || { quit=$(awk -v a="$quit_sent" -v b="$(now)" 'BEGIN { printf "%.1f-s", b - a }'); break; }
    sleep 0.1
  done
  stop_meter
  local failures
  failures=$(grep -cE '^# Http' <(cut -f2- "$prefix.out") || true)
  awk -v first="$first" -v last="$ended" -v begun="$begun" -v shown="$shown" -v cached="$cached" \
    -v cpu="$cpu" -v peak="$peak" -v idle="$idle" -v pause="$(longest_pause "$prefix" "$first" "$ended")" \
    -v failures="$failures" -v answers="$answers" -v idle_page="$idle_page" -v quit="$quit" \
    -v connections="$connections" 'BEGIN {
      printf "%.3f %.3f %.1f %s %.3f %s %s %.3f %d %s %s %s %s\n", cpu, last - first, peak,
        shown == "" ? "-" : sprintf("%.3f", shown - begun), first - begun,
        cached == "" ? "not-logged" : sprintf("%.3f", cached - begun), pause, idle / 5, failures,
        answers == "" ? "none" : answers, idle_page, quit, connections
    }'
}

# ---- newsboat ----

# One `newsboat -x reload` of the addresses in urls with the cache cache.db;
# prints "cpu wall peak answers connections". With a bundle of authorities,
# newsboat runs where the system's bundle is that one.
newsboat_round() { # folder urls cache.db [bundle]
  local folder=$1 prefix="$1/newsboat-$(date +%s%N)"
  mkdir -p "$folder/newsboat/home"
  echo "reload-threads 6" >"$folder/newsboat/config"
  local skip newsboat_run
  choose_newsboat_run "${4:-}"
  skip=$(requests_so_far "$folder")
  HOME="$folder/newsboat/home" "${meter[@]}" run "$prefix" -- "${newsboat_run[@]}" -u "$2" \
    -c "$3" -C "$folder/newsboat/config" -x reload ||
    { cat "$prefix.err" >&2; fail "newsboat failed"; }
  local begun ended answers
  begun=$(process_start "$prefix")
  ended=$(tail -n1 "$prefix.cpu" | cut -d' ' -f1)
  read -r cpu peak < <(tree_window "$prefix" "$begun" "$ended")
  answers=$(answers_after "$folder" "$skip")
  awk -v cpu="$cpu" -v wall="$(awk -v a="$begun" -v b="$ended" 'BEGIN { print b - a }')" -v peak="$peak" \
    -v answers="${answers:-none}" \
    -v connections="$(connections_per_host "$folder" "$skip" "$(requests_so_far "$folder")" "${count_port:-}")" \
    'BEGIN { printf "%.3f %.3f %.1f %s %s\n", cpu, wall, peak, answers, connections }'
}

# ---- Liferea ----

write_liferea_feeds() { # feeds
  mkdir -p "$XDG_CONFIG_HOME/liferea"
  {
    echo '<?xml version="1.0"?>'
    echo '<opml version="1.0"><head><title>Bench feeds</title></head><body>'
    for ((number = 0; number < $1; number++)); do
      echo "<outline title=\"Bench feed $number\" text=\"Bench feed $number\" type=\"rss\" xmlUrl=\"http://127.0.0.1:$port/feed/$number\"/>"
    done
    echo '</body></opml>'
  } >"$XDG_CONFIG_HOME/liferea/feedlist.opml"
}

liferea_call() { # method
  gdbus call --session --dest org.gnome.feed.Reader --object-path /org/gnome/feed/Reader \
    --method "org.gnome.feed.Reader.$1" 2>/dev/null
}

liferea_unread() { liferea_call GetUnreadItems | tr -dc '0-9'; }
unread_at_least() { local unread; unread=$(liferea_unread); [ "${unread:-0}" -ge "$1" ]; }
requests_at_least() { [ "$(feed_requests_after "$1" "$2")" -ge "$3" ]; }

# Prints, per round, "cpu wall peak" and then the start-up figures
# "start_bus start_request idle".
liferea_rounds() { # folder feeds
  local folder=$1 feeds=$2 prefix="$1/liferea" skip
  use_profile "$folder/liferea-profile"
  write_liferea_feeds "$feeds"
  skip=$(requests_so_far "$folder")
  local skip_start=$skip
  DISPLAY="$display" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GTK_A11Y=none GIO_USE_VFS=local \
    WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 "${meter[@]}" run "$prefix" -- liferea &
  meter_pid=$!
  wait_until 30 liferea_call GetUnreadItems >/dev/null || fail "Liferea did not answer on the session bus"
  local begun bus first last ended
  begun=$(process_start "$prefix")
  bus=$(now)
  wait_until $((60 + feeds / 5)) unread_at_least $((feeds * items)) ||
    echo "bench_refresh_window.sh: Liferea shows $(liferea_unread) unread of $((feeds * items))" >&2
  first=$(first_request_after "$folder" "$skip")
  last=$(last_request_after "$folder" "$skip")
  [ -n "$first" ] || fail "no request of Liferea reached the server"
  sleep 2
  ended=$(quiet_after "$prefix" "$last")
  read -r cpu1 peak1 < <(tree_window "$prefix" "$first" "$ended")
  "${meter[@]}" byname "$prefix" "$first" "$ended" | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2 }' >"$prefix-new.byname"
  read -r _ peak1 < <(tree_window "$prefix" "$begun" "$ended")
  local wall1 idle_from idle
  wall1=$(awk -v a="$first" -v b="$ended" 'BEGIN { print b - a }')
  idle_from=$(now)
  sleep 5
  read -r idle _ < <(tree_window "$prefix" "$idle_from" "$(now)")
  import -display "$display" -window root "$shots/liferea-$feeds.png" 2>/dev/null || true
  local answers1 answers2
  answers1=$(answers_after "$folder" "$skip_start")

  skip=$(requests_so_far "$folder")
  liferea_call Refresh >/dev/null || fail "Liferea's Refresh failed"
  wait_until $((60 + feeds / 5)) requests_at_least "$folder" "$skip" "$feeds" ||
    echo "bench_refresh_window.sh: Liferea asked for $(feed_requests_after "$folder" "$skip") of $feeds feeds" >&2
  first=$(first_request_after "$folder" "$skip")
  last=$(last_request_after "$folder" "$skip")
  [ -n "$first" ] || fail "no request of Liferea's Refresh reached the server"
  sleep 2
  ended=$(quiet_after "$prefix" "$last")
  read -r cpu2 peak2 < <(tree_window "$prefix" "$first" "$ended")
  "${meter[@]}" byname "$prefix" "$first" "$ended" | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2 }' >"$prefix-304.byname"
  read -r _ peak2 < <(tree_window "$prefix" "$begun" "$ended")
  answers2=$(answers_after "$folder" "$skip")
  stop_meter
  echo "$cpu1 $wall1 $peak1"
  awk -v a="$first" -v b="$ended" -v cpu="$cpu2" -v peak="$peak2" 'BEGIN { printf "%.3f %.3f %.1f\n", cpu, b - a, peak }'
  awk -v begun="$begun" -v bus="$bus" -v first="$(first_request_after "$folder" "$skip_start")" -v idle="$idle" \
    -v answers1="$answers1" -v answers2="$answers2" \
    'BEGIN { printf "%.3f %.3f %.3f %s %s\n", bus - begun, first - begun, idle / 5, answers1, answers2 }'
}

# ---- The single layout: one bench_refresh server, newsboat and Liferea ----

run_single() {
  table="$scratch/table"
  details="$scratch/details"
  : >"$table"
  : >"$details"
  count_port=""
  for feeds in $counts; do
    folder="$scratch/$feeds"
    mkdir -p "$folder"
    : >"$folder/requests.log"
    start_server "$feeds" "$folder"
    page_url="http://127.0.0.1:$port/page"
    echo "== $feeds feeds of $items items on 127.0.0.1:$port" >&2

    mkdir -p "$folder/newsboat"
    for ((number = 0; number < feeds; number++)); do echo "http://127.0.0.1:$port/feed/$number"; done >"$folder/newsboat/urls"
    newsboat_round "$folder" "$folder/newsboat/urls" "$folder/newsboat/cache.db" >"$folder/newsboat.new"
    newsboat_round "$folder" "$folder/newsboat/urls" "$folder/newsboat/cache.db" >"$folder/newsboat.304"
    read -r nb_cpu_new nb_wall_new nb_peak_new nb_answers_new _ <"$folder/newsboat.new"
    read -r nb_cpu_304 nb_wall_304 nb_peak_304 nb_answers_304 _ <"$folder/newsboat.304"
    check_server "newsboat"
    echo "   newsboat done" >&2

    liferea_done=""
    for mode in $modes; do
      (
        trap stop_meter EXIT
        trap 'exit 143' TERM INT
        use_profile "$folder/varnoke-$mode"
        choose_display "$mode"
        "$bench" --subscribe "$port" "$feeds" || fail "cannot write the subscriptions file"
        varnoke_round "$folder" "$feeds" new "$mode" >"$folder/$mode.new"
        varnoke_round "$folder" "$feeds" 304 "$mode" >"$folder/$mode.304"
      ) || fail "the Varnoke rounds ($mode) failed"
      check_server "Varnoke, $mode"
      echo "   varnoke $mode done" >&2
      if [ -z "$liferea_done" ]; then
        (
          trap stop_meter EXIT
          trap 'exit 143' TERM INT
          liferea_rounds "$folder" "$feeds"
        ) >"$folder/liferea" || fail "the Liferea rounds failed"
        liferea_done=1
        check_server "Liferea"
        echo "   liferea done" >&2
      fi
    done
    stop_server
    { read -r lf_cpu_new lf_wall_new lf_peak_new; read -r lf_cpu_304 lf_wall_304 lf_peak_304
      read -r lf_bus lf_request lf_idle lf_answers1 lf_answers2 || true; } <"$folder/liferea"

    for mode in $modes; do
      for round in new 304; do
        read -r v_cpu v_wall v_peak v_shown v_request v_cached v_pause v_idle v_failures v_answers v_idle_page v_quit _ \
          <"$folder/$mode.$round"
        if [ "$round" = new ]; then
          nb_cpu=$nb_cpu_new nb_wall=$nb_wall_new lf_cpu=$lf_cpu_new lf_wall=$lf_wall_new lf_peak=$lf_peak_new
        else
          nb_cpu=$nb_cpu_304 nb_wall=$nb_wall_304 lf_cpu=$lf_cpu_304 lf_wall=$lf_wall_304 lf_peak=$lf_peak_304
        fi
        printf "%5s %-18s %-4s | %7.2f %7.2f %7.0f | %6.2f %6.2f | %7.2f %7.2f %7.0f | %6s %6s | %6s %6s\n" \
          "$feeds" "$mode" "$round" "$v_cpu" "$v_wall" "$v_peak" "$nb_cpu" "$nb_wall" "$lf_cpu" "$lf_wall" "$lf_peak" \
          "$(ratio "$v_cpu" "$nb_cpu")" "$(ratio "$v_wall" "$nb_wall")" \
          "$(ratio "$v_cpu" "$lf_cpu")" "$(ratio "$v_peak" "$lf_peak")" >>"$table"
        printf "%5s %-18s %-4s | start: window %s s, first request %s s, cached feeds shown %s | longest pause %s | idle CPU s/s: window %.3f, with a page %s | answers %s, failed %s | quit in %s | round CPU s by process: %s\n" \
          "$feeds" "$mode" "$round" "$v_shown" "$v_request" "${v_cached//-/ }" "${v_pause//-/ }" "$v_idle" "$v_idle_page" \
          "$v_answers" "$v_failures" "${v_quit//-/ }" "$(cat "$folder/$mode-$round.byname")" >>"$details"
      done
    done
    printf "%5s %-18s      | peak %s MB (new), %s MB (304) | answers: first run %s, second run %s\n" "$feeds" "newsboat" \
      "$nb_peak_new" "$nb_peak_304" "$nb_answers_new" "$nb_answers_304" >>"$details"
    printf "%5s %-18s      | start: on the bus %s s, first request %s s | idle CPU s/s: window %s | answers: new round %s, 304 round %s\n" \
      "$feeds" "liferea (xvfb)" "$lf_bus" "$lf_request" "$lf_idle" "$lf_answers1" "$lf_answers2" >>"$details"
    printf "%5s %-18s      | round CPU s by process: new %s; 304 %s\n" "$feeds" "liferea (xvfb)" \
      "$(cat "$folder/liferea-new.byname")" "$(cat "$folder/liferea-304.byname")" >>"$details"
    mkdir -p "$shots/records/$feeds"
    cp "$folder"/*.out "$folder"/*.err "$folder/requests.log" "$shots/records/$feeds/"
  done

  echo
  echo "Refresh rounds: CPU = user + system seconds of the whole process tree, wall = first request to last feed,"
  echo "peak = largest RSS summed over the tree (MB). newsboat: whole -x reload run. Liferea: under Xvfb."
  printf "%5s %-18s %-4s | %-23s | %-13s | %-23s | %-13s | %-13s\n" "" "" "" "Varnoke" "newsboat" "Liferea" "V/newsboat" "V/Liferea"
  printf "%5s %-18s %-4s | %7s %7s %7s | %6s %6s | %7s %7s %7s | %6s %6s | %6s %6s\n" \
    feeds mode round "CPU s" "wall s" "peak MB" "CPU s" "wall s" "CPU s" "wall s" "peak MB" CPU wall CPU peak
  cat "$table"
  echo
  cat "$details"
  echo "Screenshots, and each program's output and the request log under records/: $shots"
}


# ---- The hosts layout: nginx on 127.0.0.2 ..., medians of several runs ----

# The median of one field over the one-line records of several runs.
median_field() { # field files...
  local field=$1
  shift
  awk -v field="$field" '$field ~ /^[0-9]+(\.[0-9]+)?$/ { print $field }' "$@" | sort -g |
    awk '{ value[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print value[(NR + 1) / 2];
      else printf "%.3f\n", (value[NR / 2] + value[NR / 2 + 1]) / 2 }'
}

# Per host, the medians over several runs of the connections and resumed
# sessions in one field ("ADDRESS:CONNECTIONS:RESUMED,..."), in the same form.
median_connections() { # field files...
  local field=$1
  shift
  awk -v field="$field" '
    function median(key, kind,    count, i, j, swap, list) {
      count = runs[key]
      for (i = 1; i <= count; i++) list[i] = figure[key, kind, i]
      for (i = 2; i <= count; i++)
        for (j = i; j > 1 && list[j - 1] > list[j]; j--) { swap = list[j]; list[j] = list[j - 1]; list[j - 1] = swap }
      return count % 2 ? list[(count + 1) / 2] : (list[count / 2] + list[count / 2 + 1]) / 2
    }
    $field == "-" { next }
    {
      hosts = split($field, entries, ",")
      for (i = 1; i <= hosts; i++) {
        split(entries[i], part, ":")
        if (!(part[1] in runs)) name[++names] = part[1]
        n = ++runs[part[1]]
        figure[part[1], "made", n] = part[2] + 0
        figure[part[1], "resumed", n] = part[3] + 0
      }
    }
    END {
      if (names == 0) { print "-"; exit }
      for (i = 1; i <= names; i++)
        printf "%s%s:%g:%g", (i > 1 ? "," : ""), name[i], median(name[i], "made"), median(name[i], "resumed")
      print ""
    }' "$@"
}

# "most M, fewest F (R resumed at most)" over the hosts of a connections field.
connections_summary() { # connections
  [ "$1" != - ] || { echo "not counted"; return; }
  echo "$1" | tr ',' '\n' | awk -F: '
    NR == 1 || $2 > most { most = $2 } NR == 1 || $2 < fewest { fewest = $2 } $3 > resumed { resumed = $3 }
    END { printf "most %g, fewest %g (resumed at most %g)", most, fewest, resumed }'
}

fixed() { awk -v value="$1" -v places="$2" 'BEGIN { if (value == "-") print "-"; else printf "%.*f\n", places, value }'; }

most_connections() {
  [ "$1" != - ] || { echo -; return; }
  echo "$1" | tr ',' '\n' | awk -F: '$2 > most { most = $2 } END { print most + 0 }'
}

goal() { # value limit: "met" when value <= limit
  awk -v value="$1" -v limit="$2" 'BEGIN { if (value == "-") print "-"; else print (value <= limit ? "met" : "MISSED") }'
}

# The addresses of the layout's feeds over one transport, one a line.
write_feed_addresses() { # scheme port
  local host=0 address number
  for address in $hosts_list; do
    for ((number = host * feeds_per_host; number < (host + 1) * feeds_per_host; number++)); do
      echo "$1://$address:$2/feed/$number"
    done
    host=$((host + 1))
  done
}

# Two newsboat runs on a fresh cache, then the Varnoke rounds of every mode
# on fresh profiles: run `run` over one transport. Records go to results/.
run_transport() { # folder transport run
  local folder=$1 transport=$2 run=$3 scheme=http bundle=""
  local feeds=$((host_count * feeds_per_host)) results="$1/results"
  count_port=$plain_port
  if [ "$transport" = tls ]; then
    scheme=https count_port=$tls_port bundle="$folder/tls/bundle.pem"
  fi
  local urls="$folder/$transport.urls"
  [ -s "$urls" ] || write_feed_addresses "$scheme" "$count_port" >"$urls"
  local cache="$folder/newsboat/$transport-$run.db"
  rm -f "$cache"
  mkdir -p "$results" "$folder/newsboat"
  local round
  for round in new 304; do
    if [ -n "$bundle" ]; then
      SSL_CERT_FILE=$bundle newsboat_round "$folder" "$urls" "$cache" "$bundle" >"$results/newsboat.$transport.$round.$run"
    else
      newsboat_round "$folder" "$urls" "$cache" >"$results/newsboat.$transport.$round.$run"
    fi
  done
  check_server "newsboat, $transport, run $run"
  echo "   run $run, $transport: newsboat done" >&2
  local mode
  for mode in $modes; do
    (
      trap stop_meter EXIT
      trap 'exit 143' TERM INT
      use_profile "$folder/varnoke-$transport-$mode-$run"
      choose_display "$mode"
      [ -z "$bundle" ] || export SSL_CERT_FILE="$bundle"
      "$bench" --subscribe-list "$urls" || fail "cannot write the subscriptions file"
      varnoke_round "$folder" "$feeds" new "$mode" "$transport-$mode-$run" >"$results/varnoke.$transport.$mode.new.$run"
      varnoke_round "$folder" "$feeds" 304 "$mode" "$transport-$mode-$run" >"$results/varnoke.$transport.$mode.304.$run"
    ) || {
      # The other rounds still count: this one is reported as not measured.
      echo "bench_refresh_window.sh: the Varnoke rounds ($transport, $mode, run $run) failed; going on" >&2
      for round in new 304; do
        [ -s "$results/varnoke.$transport.$mode.$round.$run" ] || echo "- - - - - - - - - - - - -" \
          >"$results/varnoke.$transport.$mode.$round.$run"
        [ -f "$folder/$transport-$mode-$run-$round.byname" ] || echo "not measured" >"$folder/$transport-$mode-$run-$round.byname"
      done
    }
    check_server "Varnoke, $transport, $mode, run $run"
    echo "   run $run, $transport: varnoke $mode done" >&2
  done
}

# The table of medians with the goals, then each run's details.
report_hosts() { # folder
  local results=$1/results feeds=$((host_count * feeds_per_host)) transport mode round run
  echo
  echo "Refresh rounds: $feeds feeds of $items items on $host_count hosts (127.0.0.2 ...), nginx with keep-alive;"
  echo "medians of $runs runs. CPU = user + system seconds of the whole process tree, wall = first request to last feed"
  echo "(newsboat: its whole -x reload run), peak = largest RSS summed over the tree (MB). Per host: TCP connections"
  echo "(plain) or TLS handshakes (tls) that carried requests in the round, the most over the hosts."
  echo "Goals for Varnoke: CPU <= 0.3x newsboat's (new), <= 0.05x (304); wall <= 0.3x; under 10 TLS handshakes per host."
  printf "%-5s %-18s %-4s | %-23s | %-23s | %-11s | %-9s | %-s\n" "" "" "" "Varnoke" "newsboat" "V/newsboat" "per host" "goals"
  printf "%-5s %-18s %-4s | %7s %7s %7s | %7s %7s %7s | %5s %5s | %4s %4s | %s\n" \
    trans mode round "CPU s" "wall s" "peak MB" "CPU s" "wall s" "peak MB" CPU wall V nb "CPU, wall, handshakes"
  for transport in $transports; do
    local nb_files=() nb_cpu nb_wall nb_peak nb_connections
    for mode in $modes; do
      for round in new 304; do
        nb_files=("$results/newsboat.$transport.$round."*)
        nb_cpu=$(median_field 1 "${nb_files[@]}")
        nb_wall=$(median_field 2 "${nb_files[@]}")
        nb_peak=$(median_field 3 "${nb_files[@]}")
        nb_connections=$(median_connections 5 "${nb_files[@]}")
        local v_files=("$results/varnoke.$transport.$mode.$round."*)
        local v_cpu v_wall v_peak v_connections cpu_ratio wall_ratio cpu_limit=0.3 goals
        v_cpu=$(median_field 1 "${v_files[@]}")
        v_wall=$(median_field 2 "${v_files[@]}")
        v_peak=$(median_field 3 "${v_files[@]}")
        v_connections=$(median_connections 13 "${v_files[@]}")
        cpu_ratio=$(ratio "$v_cpu" "$nb_cpu")
        wall_ratio=$(ratio "$v_wall" "$nb_wall")
        [ "$round" = new ] || cpu_limit=0.05
        goals="$(goal "$cpu_ratio" "$cpu_limit"), $(goal "$wall_ratio" 0.3)"
        if [ "$transport" = tls ]; then
          goals+=", $(goal "$(most_connections "$v_connections")" 9)"
        else
          goals+=", -"
        fi
        printf "%-5s %-18s %-4s | %7s %7s %7s | %7s %7s %7s | %5s %5s | %4s %4s | %s\n" \
          "$transport" "$mode" "$round" "$(fixed "$v_cpu" 2)" "$(fixed "$v_wall" 2)" "$(fixed "$v_peak" 0)" \
          "$(fixed "$nb_cpu" 2)" "$(fixed "$nb_wall" 2)" "$(fixed "$nb_peak" 0)" \
          "$cpu_ratio" "$wall_ratio" "$(most_connections "$v_connections")" "$(most_connections "$nb_connections")" \
          "$goals"
      done
    done
  done
  echo
  local what
  for transport in $transports; do
    what=connections
    [ "$transport" = plain ] || what=handshakes
    for mode in $modes; do
      for round in new 304; do
        printf "%-5s %-18s %-4s | Varnoke's %s per host (address:median:resumed): %s\n" "$transport" "$mode" "$round" \
          "$what" "$(median_connections 13 "$results/varnoke.$transport.$mode.$round."*)"
        for ((run = 1; run <= runs; run++)); do
          local v_cpu v_wall v_peak v_shown v_request v_cached v_pause v_idle v_failures v_answers v_idle_page v_quit v_conn
          read -r v_cpu v_wall v_peak v_shown v_request v_cached v_pause v_idle v_failures v_answers v_idle_page v_quit \
            v_conn <"$results/varnoke.$transport.$mode.$round.$run"
          printf "%-5s %-18s %-4s | run %d: CPU %s s, wall %s s, peak %s MB | start: window %s s, first request %s s, cached feeds shown %s | longest pause %s | idle CPU s/s: window %s, with a page %s | answers %s, failed %s | quit in %s | %s %s | round CPU s by process: %s\n" \
            "$transport" "$mode" "$round" "$run" "$v_cpu" "$v_wall" "$v_peak" "$v_shown" "$v_request" "${v_cached//-/ }" \
            "${v_pause//-/ }" "$v_idle" "$v_idle_page" "$v_answers" "$v_failures" "${v_quit//-/ }" "$what" \
            "$(connections_summary "$v_conn")" "$(cat "$1/$transport-$mode-$run-$round.byname")"
        done
      done
    done
    for round in new 304; do
      printf "%-5s %-18s %-4s | newsboat's %s per host (address:median:resumed): %s\n" "$transport" newsboat "$round" \
        "$what" "$(median_connections 5 "$results/newsboat.$transport.$round."*)"
      for ((run = 1; run <= runs; run++)); do
        local nb_cpu nb_wall nb_peak nb_answers nb_conn
        read -r nb_cpu nb_wall nb_peak nb_answers nb_conn <"$results/newsboat.$transport.$round.$run"
        printf "%-5s %-18s %-4s | run %d: CPU %s s, wall %s s, peak %s MB | answers %s | %s %s\n" "$transport" newsboat \
          "$round" "$run" "$nb_cpu" "$nb_wall" "$nb_peak" "$nb_answers" "$what" "$(connections_summary "$nb_conn")"
      done
    done
  done
  mkdir -p "$shots/records/hosts"
  cp "$1"/*.out "$1"/*.err "$1/requests.log" "$1/nginx/nginx.conf" "$shots/records/hosts/"
  echo "Screenshots, and each program's output, nginx's configuration and its log under records/hosts: $shots"
}

run_hosts() {
  local folder="$scratch/hosts"
  mkdir -p "$folder"
  : >"$folder/requests.log"
  write_feed_files "$folder"
  make_certificates "$folder"
  start_nginx "$folder"
  page_url="http://127.0.0.2:$plain_port/page"
  echo "== $((host_count * feeds_per_host)) feeds of $items items on $host_count hosts from 127.0.0.2, nginx plain" \
    "port $plain_port, TLS port $tls_port, $runs runs" >&2
  if [[ " $transports " == *" tls "* ]]; then
    local newsboat_run
    choose_newsboat_run "$folder/tls/bundle.pem"
    "${newsboat_run[@]}" -v >/dev/null 2>&1 ||
      fail "cannot give newsboat the benchmark's authority (unshare -m needs root or user namespaces)"
  fi
  local run transport
  for ((run = 1; run <= runs; run++)); do
    for transport in $transports; do
      run_transport "$folder" "$transport" "$run"
    done
  done
  stop_server
  report_hosts "$folder"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "-" && b > 0) printf "%.2f", a / b; else printf "-" }'; }

case $layout in
  single) run_single ;;
  hosts) run_hosts ;;
esac
