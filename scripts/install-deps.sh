#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quillet need.
# Idempotent: apt-get runs only when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  # clang-tidy: scripts/check-names.sh holds every name to the convention in .clang-tidy.
  clang-tidy-14
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev libgl-dev
  # libdbus-1-dev: logind's suspend and resume signals, which the build leaves out without it.
  libpcap-dev libdbus-1-dev libssl-dev libsqlite3-dev libpulse-dev
  xvfb xauth iproute2 python3
  # The desktop tests: a window manager on the private X server, real input through it,
  # and xprop to see that the manager is up.
  openbox xdotool x11-utils
  # tshark: a peer that reads back the capture files and streams quillet-cli writes,
  # and whose field values quillet-cli -T fields is checked against; tcpdump: the peer
  # of quillet-cli's options (the same records, file sets, time fields and dumps).
  tshark tcpdump
  # The analytics engine quillet-cli -T json loads into (tests/clickhouse).
  clickhouse-server clickhouse-client
  # The package: dpkg-shlibdeps for its Depends, lintian and the desktop files' validators.
  dpkg-dev lintian desktop-file-utils appstream
  # The packages installed into minimal Debian systems.
  debootstrap
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "install-deps.sh: these packages are missing and only root can install them" \
        "(sudo is not installed): ${missing[*]}" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  # Through env, because sudo drops the caller's environment and with it the frontend.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
