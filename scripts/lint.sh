#!/usr/bin/env bash
# `make lint`: every C++ file laid out as .clang-format says, no retired
# abbreviation in src/ (check-names.py), and the names in
# src/ as .clang-tidy says (over the compile commands of the build folder).
set -euo pipefail
build=${1:-build}
jobs=${2:-$(nproc)}
cd "$(dirname "$0")/.."

mapfile -t sources < <(find src tests bench fuzz tools \( -name '*.cpp' -o -name '*.h' \) -not -path '*/corpus/*' | sort)
if ! clang-format --dry-run -Werror "${sources[@]}" 2>/tmp/varnoke-format.$$; then
  grep -m 20 'error:' /tmp/varnoke-format.$$ || true
  rm -f /tmp/varnoke-format.$$
  echo "lint: files are not laid out as .clang-format says; 'make format' lays them out"
  exit 1
fi
rm -f /tmp/varnoke-format.$$
echo "lint: layout of ${#sources[@]} files is clean"

if ! python3 scripts/check-names.py src; then
  echo "lint: src/ uses retired abbreviations (scripts/check-names.py says what each is called now)"
  exit 1
fi
echo "lint: no retired names in src/"

if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: no $build/compile_commands.json; configure the build first"
  exit 1
fi
log=$(mktemp)
if ! run-clang-tidy -p "$build" -j "$jobs" -quiet "^$PWD/src/.*\.cpp$" >"$log" 2>&1; then
  grep -E 'error:|warning:' "$log" | sort -u | head -50
  rm -f "$log"
  echo "lint: names in src/ break the scheme of .clang-tidy (see CONTRIBUTING.md)"
  exit 1
fi
rm -f "$log"
echo "lint: names in src/ follow the scheme"
