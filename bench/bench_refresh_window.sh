#!/usr/bin/env bash
# Times the real Varnoke, window and all, refreshing N local feeds of 50
# items (bench_refresh --serve: 200 with Last-Modified, 304 to a conditional
# request), beside newsboat and Liferea on the same feeds in the same run.
#
# Varnoke runs in a scratch profile on a private session bus, once per
# display mode: offscreen (QT_QPA_PLATFORM=offscreen) and xvfb (a real X
# server without GPU, the web view drawn by Mesa's software OpenGL). Each
# mode has two rounds: "new" is the first start with empty caches, "304" a
# restart on the same profile, in which every server answers 304 (the
# program forgets its check times when it quits, so a start checks every
# feed). A round runs from its first feed request (the server's log) until
# the process tree is quiet (under 5 % of a core for 1 s) after the last
# feed's diagnostic line ("Http Gotton Newly" / "Http Not Modified"), so the
# drawing of the last feeds counts, as it does for Liferea.
# newsboat runs `newsboat -x reload` (reload-threads 6) twice. Liferea starts
# under the same Xvfb with an OPML feed list (it updates every feed at start:
# "new"), then its D-Bus Refresh method starts the "304" round; a Liferea
# round ends when its process tree is quiet after the last request.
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
# newsboat never asks conditionally here (it keeps no Last-Modified from this
# server), so both its runs are full downloads; the details line of each
# program lists the answers it got. newsboat, Liferea, Xvfb and ImageMagick
# are installed with apt-get when missing; none is needed by make test.
#
#     bench/bench_refresh_window.sh [build folder, default build] [feed counts, default "200 500"] \
#         [modes, default "offscreen xvfb"]
set -euo pipefail

build=${1:-build}
counts=${2:-"200 500"}
modes=${3:-"offscreen xvfb"}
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
for mode in $modes; do
  case $mode in
    offscreen | xvfb | xvfb-nogpu | xvfb-nogpucomp | xvfb-quicksw | xvfb-nogpu-quicksw) ;;
    *) fail "unknown mode \"$mode\" (offscreen, xvfb, xvfb-nogpu, xvfb-nogpucomp, xvfb-quicksw, xvfb-nogpu-quicksw)" ;;
  esac
done

# ---- Peers and tools ----

missing=()
command -v newsboat >/dev/null || missing+=(newsboat)
command -v liferea >/dev/null || missing+=(liferea)
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xdpyinfo >/dev/null || missing+=(x11-utils)
command -v import >/dev/null || missing+=(imagemagick)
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
Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo -display "$display" >/dev/null 2>&1 || fail "Xvfb did not start on $display"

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
# answers idle_with_page quit" (idle figures in CPU seconds per second; quit
# is the time from the quit message to the end of the whole tree).
varnoke_round() { # folder feeds round mode
  local folder=$1 feeds=$2 round=$3 mode=$4
  local prefix="$folder/$mode-$round" skip
  skip=$(requests_so_far "$folder")
  "${meter[@]}" run "$prefix" -- "$varnoke" &
  meter_pid=$!
  wait_until $((60 + feeds / 5)) at_least feed_lines "$prefix" "$feeds" ||
    { tail -n 20 "$prefix.out" >&2; fail "Varnoke ($mode, $round) did not finish $feeds feeds"; }
  local first last begun shown cached ended
  begun=$(process_start "$prefix")
  first=$(first_request_after "$folder" "$skip")
  last=$(nth_feed_line_time "$prefix" "$feeds")
  [ -n "$first" ] || fail "no request of Varnoke ($mode, $round) reached the server"
  shown=$(first_line_time "$prefix" '^  viewer window shown')
  cached=$(first_line_time "$prefix" '^  All cached feeds are shown')
  # As for Liferea, the round ends when the tree is quiet after its last
  # feed: the window's drawing of the last feeds counts.
  sleep 2
  ended=$(quiet_after "$prefix" "$last")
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
    send_varnoke GURL GURL "http://127.0.0.1:$port/page" || true
    sleep 4
    import -display "$display" -window root "$shots/varnoke-$mode-$feeds.png" 2>/dev/null || true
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
    -v failures="$failures" -v answers="$answers" -v idle_page="$idle_page" -v quit="$quit" 'BEGIN {
      printf "%.3f %.3f %.1f %s %.3f %s %s %.3f %d %s %s %s\n", cpu, last - first, peak,
        shown == "" ? "-" : sprintf("%.3f", shown - begun), first - begun,
        cached == "" ? "not-logged" : sprintf("%.3f", cached - begun), pause, idle / 5, failures, answers, idle_page, quit
    }'
}

# ---- newsboat ----

newsboat_round() { # folder feeds
  local folder=$1 prefix="$1/newsboat-$(date +%s%N)"
  mkdir -p "$folder/newsboat/home"
  [ -s "$folder/newsboat/urls" ] ||
    for ((number = 0; number < $2; number++)); do echo "http://127.0.0.1:$port/feed/$number"; done >"$folder/newsboat/urls"
  echo "reload-threads 6" >"$folder/newsboat/config"
  local skip
  skip=$(requests_so_far "$folder")
  HOME="$folder/newsboat/home" "${meter[@]}" run "$prefix" -- newsboat -u "$folder/newsboat/urls" \
    -c "$folder/newsboat/cache.db" -C "$folder/newsboat/config" -x reload ||
    { cat "$prefix.err" >&2; fail "newsboat failed"; }
  local begun ended
  begun=$(process_start "$prefix")
  ended=$(tail -n1 "$prefix.cpu" | cut -d' ' -f1)
  read -r cpu peak < <(tree_window "$prefix" "$begun" "$ended")
  awk -v cpu="$cpu" -v wall="$(awk -v a="$begun" -v b="$ended" 'BEGIN { print b - a }')" -v peak="$peak" \
    -v answers="$(answers_after "$folder" "$skip")" 'BEGIN { printf "%.3f %.3f %.1f %s\n", cpu, wall, peak, answers }'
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

# ---- The run ----

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }

table="$scratch/table"
details="$scratch/details"
: >"$table"
: >"$details"
for feeds in $counts; do
  folder="$scratch/$feeds"
  mkdir -p "$folder"
  : >"$folder/requests.log"
  start_server "$feeds" "$folder"
  echo "== $feeds feeds of $items items on 127.0.0.1:$port" >&2

  read -r nb_cpu_new nb_wall_new nb_peak_new nb_answers_new < <(newsboat_round "$folder" "$feeds")
  read -r nb_cpu_304 nb_wall_304 nb_peak_304 nb_answers_304 < <(newsboat_round "$folder" "$feeds")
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
      read -r v_cpu v_wall v_peak v_shown v_request v_cached v_pause v_idle v_failures v_answers v_idle_page v_quit \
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
