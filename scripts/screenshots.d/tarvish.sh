#!/usr/bin/env bash
# The upload agent's windows: its status window showing a refused order and
# its upload form filled in, by the tarvish_shots tool; saves tarvish-*.png
# into $SHOTS.
set -euo pipefail

exec bash "$(dirname "$0")/../screenshot-tool.sh" tarvish_shots
