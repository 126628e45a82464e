#!/usr/bin/env bash
# The real program on a virtual X screen, driven by the keyboard as a user
# drives it: a click picks a folder and its first headline, the space bar
# moves to the next unread headline, a web page's form gets the space and
# Return typed into it, and Ctrl+Q quits and saves, which the history files
# show: the two items shown are read, the next one is not.
# Usage: KeysEndToEnd.sh VARNOKE PROFILE_MAKER XCLICK
set -euo pipefail
varnoke=$1 maker=$2 click=$3

root=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT

display=":$((500 + RANDOM % 400))"
Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done

export DISPLAY="$display" HOME="$root/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$root/run" QT_QPA_PLATFORM=xcb
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu" QT_LOGGING_RULES="qt.webenginecontext.info=false"
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY no_proxy NO_PROXY
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$maker" "http://127.0.0.1:$port" "$root/site" >/dev/null
cat > "$root/site/form.html" <<'PAGE'
<html><head><title>form</title></head><body><form action="/sent">
<input name="q" style="position:fixed;left:0;top:0;width:100%;height:100%"></form></body></html>
PAGE
(cd "$root/site" && exec python3 -m http.server --bind 127.0.0.1 "$port" >"$root/server.log" 2>&1) &
pids+=($!)
# Varnoke fetches at launch and does not retry within the test's wait: the
# server must listen first (Python starts slowly on a busy machine).
for _ in $(seq 300); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "FAIL: the feed server did not start"; exit 1; }

export VARNOKE="$varnoke" CLICK="$click" LOG="$root/varnoke.log" SERVER_LOG="$root/server.log" BASE="http://127.0.0.1:$port"
dbus-run-session -- bash -euo pipefail -c '
fail() { echo "FAIL: $1"; echo "--- log"; grep -v "Http Gotton\\|new headlines in\\|ticker \\[" "$LOG" | tail -40; exit 1; }
wait_for() { # pattern count seconds
  for _ in $(seq $(( $3 * 10 ))); do
    [ "$(grep -c -- "$1" "$LOG" || true)" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "no \"$1\" x$2 in $3 s"
}
"$VARNOKE" >"$LOG" 2>&1 &
varnoke=$!
wait_for "viewer window shown" 1 30
wait_for "new headlines in" 13 30
sleep 1
# The folder "World News", then its first headline.
python3 "$CLICK" 100 153
sleep 1
python3 "$CLICK" 500 135
wait_for "description.html" 1 10
shown=$(grep -c "description.html" "$LOG")
# No window manager gives the keyboard to the window: it is given here,
# and the toolkit takes a moment to make the window active after X did.
# A window that goes while the search looks at it fails the search: tried again.
for try in 1 2 3 4 5; do
  xdotool search --onlyvisible --name "^Varnoke$" windowfocus --sync 2>/dev/null && break
  [ "$try" -lt 5 ] || fail "the window could not be given the keyboard"
  sleep 0.5
done
sleep 1
xdotool key space
wait_for "description.html" $((shown + 1)) 10
# A web page with a form: its field takes the space and Return as typed.
bytes=$(printf "%s" "$BASE/form.html" | od -An -tu1 | tr -s " \n" "," | sed "s/^,//; s/,$//")
dbus-send --session --print-reply --dest=org.varnoke.Rssv /org/varnoke/Events org.varnoke.Events.Send \
  string:GURL string:GURL "array:byte:$bytes" >/dev/null
wait_for "Loading starts : $BASE/form.html" 1 40
sleep 2
python3 "$CLICK" 640 560
sleep 0.5
xdotool type "a b"
xdotool key Return
for _ in $(seq 100); do grep -q "GET /sent?q=a+b " "$SERVER_LOG" && break; sleep 0.1; done
grep -q "GET /sent?q=a+b " "$SERVER_LOG" || fail "the form did not get \"a b\" and Return: $(grep sent "$SERVER_LOG")"
sleep 0.5
xdotool key ctrl+q
for _ in $(seq 150); do kill -0 $varnoke 2>/dev/null || break; sleep 0.1; done
kill -0 $varnoke 2>/dev/null && fail "Ctrl+Q did not quit"
wait $varnoke || fail "Varnoke ended with status $?"
grep -q "quitting" "$LOG" || fail "no quit sequence"
' || exit 1

# The history files hold every item with its marks: "type TAB flags TAB
# headline ...". The folder lists its newest first: the first two are read
# now, the third is not.
marks=$(cat "$XDG_DATA_HOME"/varnoke/history/* | awk -F'\t' '{ print int($2 / 2) % 2 "\t" $4 }')
for item in "1	Port strike ends after nine days" "1	Rail line reopens after repairs" \
            "0	Markets close higher on trade news"; do
  grep -qxF "$item" <<<"$marks" || { echo "FAIL: not \"$item\" (1 = read) in:"; echo "$marks"; exit 1; }
done
echo "PASS: space moved to the next unread item; Ctrl+Q quit and saved"
