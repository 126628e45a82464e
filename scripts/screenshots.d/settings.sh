#!/usr/bin/env bash
# The settings window: each of its five panes, filled from a scratch
# home's settings by the settings_shots tool; saves settings-*.png into
# $SHOTS.
set -euo pipefail

build=${VARNOKE_BUILD:?VARNOKE_BUILD names the build tree}
shots=${SHOTS:?SHOTS names the output folder}
mkdir -p "$shots"
tool="$build/bin/settings_shots"
[ -x "$tool" ] || cmake --build "$build" --target settings_shots >/dev/null

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME="$root/home" XDG_RUNTIME_DIR="$root/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$tool" "$shots"
