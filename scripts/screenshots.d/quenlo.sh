#!/usr/bin/env bash
# Quenlo, the mail agent: its status window showing a failed delivery and
# its manual form, by the mail_shots tool; saves quenlo-*.png into $SHOTS.
set -euo pipefail

exec bash "$(dirname "$0")/../screenshot-tool.sh" mail_shots
