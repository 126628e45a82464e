#!/usr/bin/env bash
# The preset feed list window on the shipped catalogue, a group expanded
# and one of its feeds subscribed, by the rsslist_shots tool; saves
# rsslist.png into $SHOTS.
set -euo pipefail

exec bash "$(dirname "$0")/../screenshot-tool.sh" rsslist_shots
