#!/usr/bin/env bash
# chroot_install_test.sh DEB_DIR [CHROOT_TARBALL]
# Installs the packages of DEB_DIR into minimal Debian 12 systems, as a user of
# them would with apt, and checks what each brings:
#   headless  quillet-cli alone: no Qt, no sound server; it lists adapters and
#             reads the sample capture
#   host      quillet-cli and quillet-devhost: the group, and without systemd
#             the post-installation script says how to start the host
#   desktop   all three: Quillet prints its version
# The minimal system comes from debootstrap (network), or from CHROOT_TARBALL,
# a tar of one made earlier. Needs root. Prints the installed package counts.
set -euo pipefail
debs=$(cd "$1" && pwd)
tarball=${2:-}
one_deb() {
  local found=("$debs"/"$1"_*.deb)
  [ -f "${found[0]}" ] || { echo "chroot_install_test.sh: no $1 package in $debs" >&2; exit 1; }
  echo "./debs/$(basename "${found[0]}")"
}
cli_deb=$(one_deb quillet-cli)
host_deb=$(one_deb quillet-devhost)
desktop_deb=$(one_deb quillet)
[ "$(id -u)" -eq 0 ] || { echo "chroot_install_test.sh: needs root" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-chroot-test.XXXXXX")
mounted=()
cleanup() {
  local m
  for m in "${mounted[@]}"; do umount -l "$m" 2>/dev/null || true; done
  # Never remove through a mount that is still there.
  if grep -q " $work/" /proc/mounts; then
    echo "chroot_install_test.sh: $work still has mounts; left in place" >&2
    return
  fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

base=$work/base
mkdir -p "$base"
if [ -n "$tarball" ]; then
  tar -xf "$tarball" -C "$base"
else
  debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian \
    >"$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log" >&2; exit 1; }
fi
cp /etc/resolv.conf "$base/etc/resolv.conf" 2>/dev/null || true

# A fresh copy of the minimal system with the packages installed; sets added to
# the number of packages apt added. Runs in the script's own shell, so that the
# clean-up knows every mount.
added=0
install_into() {
  local root=$1
  shift
  cp -a "$base" "$root"
  mount -t proc proc "$root/proc"
  mounted+=("$root/proc")
  mkdir -p "$root/debs" && cp "$debs"/*.deb "$root/debs/"
  local before after
  before=$(chroot "$root" dpkg-query -W -f '${Package}\n' | wc -l)
  chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$@" \
    >"$root.apt.log" 2>&1 || { tail -30 "$root.apt.log" >&2; return 1; }
  after=$(chroot "$root" dpkg-query -W -f '${Package}\n' | wc -l)
  added=$((after - before))
}

chroot "$base" env DEBIAN_FRONTEND=noninteractive apt-get update -q >"$work/update.log" 2>&1 ||
  { tail -20 "$work/update.log" >&2; exit 1; }

# Headless: the command-line tool alone.
headless=$work/headless
install_into "$headless" "$cli_deb" || fail "quillet-cli does not install"
echo "headless (quillet-cli): $added packages added"
if chroot "$headless" dpkg-query -W -f '${Package}\n' | grep -E '^(libqt6|libpulse|pulseaudio|libx11)'; then
  fail "quillet-cli brings a window system or a sound library"
fi
chroot "$headless" quillet-cli -D >"$work/list.txt" 2>&1 || fail "quillet-cli -D: $(cat "$work/list.txt")"
grep -q SAMPLE1 "$work/list.txt" || fail "quillet-cli -D lists no sample adapter: $(cat "$work/list.txt")"
[ -f "$headless/usr/share/bash-completion/completions/quillet-cli" ] ||
  fail "quillet-cli's bash completion is not installed"
rows=$(chroot "$headless" quillet-cli -r /usr/share/quillet/sample.cap -c 3 2>/dev/null | wc -l)
[ "$rows" -eq 3 ] || fail "quillet-cli -r of the sample printed $rows rows, not 3"

# The host beside it, in a system without systemd running.
host=$work/host
install_into "$host" "$cli_deb" "$host_deb" ||
  fail "quillet-devhost does not install"
echo "host (quillet-cli, quillet-devhost): $added packages added"
chroot "$host" getent group quillet >/dev/null || fail "no group quillet after installing the host"
chroot "$host" getent passwd quillet-devhost >/dev/null ||
  fail "no user quillet-devhost after installing the host"
grep -q "Start it by hand as root" "$host.apt.log" ||
  fail "without systemd the host's postinst does not say how to start it"
grep -q "usermod -aG quillet" "$host.apt.log" || fail "the host's postinst does not say how to join the group"

# The desktop: everything.
desktop=$work/desktop
install_into "$desktop" "$cli_deb" "$host_deb" "$desktop_deb" ||
  fail "quillet does not install"
echo "desktop (all three): $added packages added"
chroot "$desktop" env QT_QPA_PLATFORM=offscreen Quillet --version >"$work/version.txt" 2>&1 ||
  fail "Quillet --version: $(cat "$work/version.txt")"

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "chroot install checks passed"
