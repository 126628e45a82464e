#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Varnoke need.
# Checks first with dpkg, so a machine that has everything prints one line.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-webengine-dev libqt6webenginecore6-bin qt6-multimedia-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev zlib1g-dev libbrotli-dev
  dbus dbus-bin xvfb xauth x11-utils xdotool libgl1-mesa-dri xcompmgr imagemagick espeak-ng
  fonts-dejavu-core fonts-droid-fallback openssl
  libqt6svg6
  qtkeychain-qt6-dev gnome-keyring
  newsboat libxml2-utils  # the peer reader and the XML checker of the OPML tests
  libqt6sql6-sqlite sqlite3 libsqlite3-dev  # other readers' databases, and the import tests that build them
  quiterss rssguard  # the peer readers whose databases the import tests make
  liferea-data  # the lists Liferea ships, read by the import tests
  clang-format clang-tidy
  tidy  # the HTML checker of the headline page tests
  curl python3-pyftpdlib  # the upload agent's transfer tool, and the FTP server of its tests
  python3  # the streaming download benchmark (bench/bench_drovik.sh)
  lame sox libsox-fmt-mp3 id3v2  # the converter's MP3 tracks, and the tests that hear and read them back
  xdg-utils  # xdg-mime and xdg-open: the default player and handler the web views hand media and files to
  python3-aiosmtpd  # the SMTP server the mail agent's tests deliver to
  dosfstools  # mkfs.vfat: the music player notes test on a real FAT volume
  desktop-file-utils appstream shared-mime-info libfile-mimeinfo-perl dpkg-dev librsvg2-bin man-db  # the install test's checkers, xdg-open's file types, the package, the icon renderer
)

# `install-deps.sh fuzz` adds the compiler and runtime of the libFuzzer build.
if [ "${1:-}" = "fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all packages present"
  exit 0
fi

echo "deps: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q >/dev/null
$sudo apt-get install -y -q "${missing[@]}" >/dev/null
echo "deps: done"
