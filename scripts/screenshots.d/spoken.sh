#!/usr/bin/env bash
# The spoken-news progress window while an item is spoken and after a run
# that failed, by the spoken_shots tool; saves spoken-progress*.png into
# $SHOTS.
set -euo pipefail

exec bash "$(dirname "$0")/../screenshot-tool.sh" spoken_shots
