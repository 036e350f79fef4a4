#!/usr/bin/env bash
# Installs what building and testing need, with apt-get, when it is missing.
# Quick when everything is already there.
# Usage: scripts/setup.sh [bench] [fuzz] [valgrind] [windows] [deb] [debsrc] [git] [format]
set -euo pipefail

# python3: the smoke test closes the window through it. qt6-translations-l10n:
# the toolkit's own texts in the user's language, which a test checks.
# dbus-daemon and at-spi2-core: the accessibility bus, for the test of what
# the grid tells assistive technology.
packages=(cmake ninja-build g++ pkg-config libgtest-dev qt6-base-dev libgl-dev
          xvfb xauth x11-utils xdotool openbox python3 qt6-translations-l10n dbus-daemon at-spi2-core)
for extra in "$@"; do
  case "$extra" in
    bench) packages+=(libbenchmark-dev libsqlite3-dev) ;;
    fuzz)  packages+=(clang libclang-rt-14-dev) ;;
    valgrind) packages+=(valgrind) ;;
    # The Windows cross build and its tests under Wine (the Qt for Windows
    # itself comes from ../shared/windows, unpacked by the build).
    # wixl builds the MSI installer, msitools reads it (msiinfo), unzip lists the ZIP.
    windows) packages+=(g++-mingw-w64-x86-64-posix qt6-base-dev-tools wine64 imagemagick wixl msitools unzip) ;;
    # The package and its checks: lintian, and the validators of the desktop
    # file and the AppStream metainfo.
    deb) packages+=(dpkg-dev file lintian desktop-file-utils appstream) ;;
    # Building the Debian source package (scripts/check-debian-source).
    # build-essential: dpkg-buildpackage refuses to build without it, as Debian policy says.
    debsrc) packages+=(build-essential dpkg-dev debhelper lintian) ;;
    git) packages+=(git) ;;  # scripts/test-as-user clones the repository
    format) packages+=(clang-format python3) ;;  # scripts/check-format (clang-format-diff is a Python script)
    *) echo "setup.sh: unknown extra '$extra'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "setup.sh: need root or sudo to install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
