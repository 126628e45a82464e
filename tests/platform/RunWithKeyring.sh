#!/usr/bin/env bash
# Runs the keyring cases of platform_tests against a real Secret Service:
# meant to run inside dbus-run-session, it starts gnome-keyring-daemon on
# that private session bus with a keyring of its own in a scratch home,
# unlocked with a throwaway password, and stops it at the end.
# Usage: RunWithKeyring.sh <platform_tests> [gtest arguments...]
set -euo pipefail

home=$(mktemp -d)
daemon=""
cleanup() {
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

printf 'throwaway' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
daemon=$!
for _ in $(seq 1 100); do
  if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; then
    break
  fi
  sleep 0.1
done

VARNOKE_TEST_KEYRING=1 "$@"
