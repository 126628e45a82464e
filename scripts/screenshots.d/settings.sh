#!/usr/bin/env bash
# The settings window: each of its five panes, filled from a scratch
# home's settings by the settings_shots tool; saves settings-*.png into
# $SHOTS.
set -euo pipefail

exec bash "$(dirname "$0")/../screenshot-tool.sh" settings_shots
