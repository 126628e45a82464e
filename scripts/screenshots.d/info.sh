#!/usr/bin/env bash
# The subscription dialogs: the info windows of a feed, a mail account, a
# folder and a search feed, and the change sheet, filled from sample
# subscriptions by the info_shots tool; saves info-*.png into $SHOTS.
set -euo pipefail

exec bash "$(dirname "$0")/../screenshot-tool.sh" info_shots
