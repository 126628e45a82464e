#!/usr/bin/env bash
# Drovik's download window with running, waiting and failed rows, from the
# drovik_shots tool and its own local server; saves drovik.png into $SHOTS.
set -euo pipefail

exec bash "$(dirname "$0")/../screenshot-tool.sh" drovik_shots
