#!/usr/bin/env bash
# The subscription dialogs: the info windows of a feed, a mail account, a
# folder and a search feed, and the change sheet, filled from sample
# subscriptions by the info_shots tool; saves info-*.png into $SHOTS.
set -euo pipefail

build=${VARNOKE_BUILD:?VARNOKE_BUILD names the build tree}
shots=${SHOTS:?SHOTS names the output folder}
mkdir -p "$shots"
tool="$build/bin/info_shots"
[ -x "$tool" ] || cmake --build "$build" --target info_shots >/dev/null

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME="$root/home" XDG_RUNTIME_DIR="$root/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$tool" "$shots"
