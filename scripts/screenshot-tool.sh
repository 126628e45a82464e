#!/usr/bin/env bash
# Runs one screenshot tool of the build tree in a scratch home: the tool
# (brought up to date first) writes its pictures into $SHOTS.
#     scripts/screenshot-tool.sh TOOL
set -euo pipefail

build=${VARNOKE_BUILD:?VARNOKE_BUILD names the build tree}
shots=${SHOTS:?SHOTS names the output folder}
mkdir -p "$shots"
tool="$build/bin/$1"
cmake --build "$build" --target "$1" >/dev/null

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME="$root/home" XDG_RUNTIME_DIR="$root/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$tool" "$shots"
