#!/usr/bin/env bash
# An aggregator account: its sheet signing in and refused, and the viewer
# window with the account's groups beside the user's own (a clash named
# "Science (Home)") and the progress line: sync-*.png into $SHOTS. A scratch
# home, so that no stored subscription shows.
set -euo pipefail

build=${VARNOKE_BUILD:?VARNOKE_BUILD names the build tree}
shots=${SHOTS:?SHOTS names the output folder}
mkdir -p "$shots"
cmake --build "$build" --target sync_shots >/dev/null

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME="$root/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
export VARNOKE_WEBVIEW=off VARNOKE_AGENT_FOLDER="$root/no-agents"
"$build/bin/sync_shots" "$shots" 2>"$root/log" >/dev/null || { cat "$root/log"; exit 1; }
ls "$shots"/sync-*.png
