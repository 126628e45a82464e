#!/usr/bin/env bash
# The web window on a page of a local server, the Bookmarks and History
# menus with sample entries, the bookmark editor and the news page that
# distribution uploads, by the web_shots
# tool; saves web-*.png into $SHOTS. Scratch data folders, so that no
# bookmark or visit of the user shows.
set -euo pipefail

build=${VARNOKE_BUILD:?VARNOKE_BUILD names the build tree}
shots=${SHOTS:?SHOTS names the output folder}
mkdir -p "$shots"
cmake --build "$build" --target web_shots >/dev/null

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME="$root/home" XDG_RUNTIME_DIR="$root/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# As root (in a container) the engine runs without its sandbox.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}"
"$build/bin/web_shots" "$shots" 2>"$root/log" || { cat "$root/log"; exit 1; }
ls "$shots"/web-*.png
