#!/usr/bin/env bash
# Installs the Debian packages the project needs, when they are missing.
# Quick when everything is there; runs apt-get update once before installing.
set -euo pipefail

packages=(
  # build
  cmake g++ ninja-build pkgconf
  # windows, fonts
  qt6-base-dev fonts-dejavu-core fonts-crosextra-carlito
  # database, service manager
  libsqlite3-dev libsystemd-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev binutils
  # the checked build and the fuzz targets (llvm-14: the symbolizer for their reports)
  clang-14 libclang-rt-14-dev llvm-14
  # the package and its desktop entry (dpkg-shlibdeps and file find its dependencies)
  desktop-file-utils dpkg-dev file
  # test peers: DICOM acceptor, systemd user manager, mock bus, namespaces
  dcmtk systemd dbus-user-session dbus util-linux python3-dbusmock iproute2 procps netbase
  # screenshots of the panel without a display
  xvfb xauth
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ $status == installed ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
SUDO=
[[ $(id -u) -eq 0 ]] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
