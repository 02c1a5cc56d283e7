#!/usr/bin/env bash
# Installs every Debian package Corvale needs to build, run and test. Safe to run again:
# packages already present are skipped, and apt-get is only called when something is missing.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools libgl-dev libvulkan-dev
  qt6-webengine-dev qt6-pdf-dev qt6-multimedia-dev qt6-svg-dev
  qt6-image-formats-plugins qt6-wayland
  libsqlite3-dev libssl-dev openssl libxml2-dev libuchardet-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsecret-1-dev gnome-keyring libsecret-tools libglib2.0-dev libx11-dev libxcb1-dev libxtst-dev
  xvfb xauth dbus dbus-x11 fonts-dejavu-core shared-mime-info
  libgmime-3.0-dev libhunspell-dev hunspell-en-us
  libavcodec-dev libavformat-dev libavutil-dev
  libswscale-dev
  libzip-dev python3-docx libqpdf-dev
  libeigen3-dev libicu-dev
  poppler-utils
  apache2
)

# The optional print queue (scripts/install-print-queue.sh, README "Printing to the library") needs CUPS
# and its PDF printer; they are installed only when asked for, as they bring a print server.
if [ "${CORVALE_PRINT_QUEUE:-0}" = 1 ]; then
  packages+=(cups cups-client printer-driver-cups-pdf)
fi

# Save As in Word 97 format hands the document to an office suite's converter; it is offered only where one
# is installed.
if [ "${CORVALE_OFFICE:-0}" = 1 ]; then
  packages+=(libreoffice-writer-nogui)
fi

# The fuzz harnesses (fuzz/README.md) also need clang, its libFuzzer runtime and the symbolizer.
if [ "${CORVALE_FUZZ:-0}" = 1 ]; then
  packages+=(clang libclang-rt-dev llvm)
fi

# Trying the program as a user would under Xvfb (the shelf docks, takes hot keys and hands the focus back
# through a window manager) needs a small window manager and the X tools that drive and photograph it.
if [ "${CORVALE_TRIAL_TOOLS:-0}" = 1 ]; then
  packages+=(openbox xdotool imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# apache2 is there for the sync tests, which start a WebDAV server of their own on loopback: its system
# service is kept from starting while it is installed.
policy=""
if printf '%s\n' "${missing[@]}" | grep -qx apache2 && [ ! -e /usr/sbin/policy-rc.d ]; then
  policy=/usr/sbin/policy-rc.d
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
if [ -n "$policy" ]; then $SUDO rm -f "$policy"; fi
