#!/usr/bin/env bash
# The new-subscription sheets, the proxy sheet and the alerts, each over a
# window of the viewer's size: sheet-<kind>.png into $SHOTS. Scratch
# preferences, so that no stored choice or credential shows.
set -euo pipefail

build=${VARNOKE_BUILD:?VARNOKE_BUILD names the build tree}
shots=${SHOTS:?SHOTS names the output folder}
mkdir -p "$shots"
cmake --build "$build" --target sheet_shots >/dev/null

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME="$root/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
"$build/bin/sheet_shots" "$shots" 2>"$root/log" || { cat "$root/log"; exit 1; }
ls "$shots"/sheet-*.png
