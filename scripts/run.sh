#!/usr/bin/env bash
# Installs what is missing, builds the program and starts Quillet capturing from the
# bundled sample adapter (a replay of data/sample.cap), so packets show at once and no
# capture privileges are needed.
#
#   scripts/run.sh            start on the desktop (needs DISPLAY or WAYLAND_DISPLAY)
#   scripts/run.sh --xvfb     start under a virtual X server (nothing is visible)
#   scripts/run.sh -- ARGS    pass ARGS to Quillet instead of "-i SAMPLE1"
#
# Run as root (e.g. with sudo), it also starts the driver host quillet-devhost, which
# alone keeps the capture privileges, and runs Quillet as the invoking user (SUDO_USER)
# when there is one, else as root, so that the window captures from real interfaces
# without running as root. The host stops when Quillet ends. It serves group quillet
# when that group exists (the invoking user is made a member for this run only), else
# the user's own group.
#
# QUILLET_BUILD_DIR=DIR builds in DIR instead of the default preset's folder build/.
# QUILLET_DEVHOST_SOCKET=PATH lets the host listen on PATH instead of
# /run/quillet/devhost.sock (where quillet-cli and Quillet look for it by default).
set -euo pipefail
# Quillet runs in the caller's folder, so that "-- -r FILE.cap" may name a relative path.
start_dir="$PWD"
cd "$(dirname "$0")/.."

use_xvfb=0
args=(-i SAMPLE1)
while (($#)); do
  case "$1" in
    --xvfb) use_xvfb=1; shift ;;
    --) shift; args=("$@"); break ;;
    *) echo "usage: scripts/run.sh [--xvfb] [-- QUILLET-ARGS...]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh
build="${QUILLET_BUILD_DIR:-}"
if [ -z "$build" ]; then
  build=build
  cmake --preset default
  cmake --build --preset default --target Quillet quillet-cli quillet-devhost
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" --target Quillet quillet-cli quillet-devhost
fi

case "$build" in
  /*) ;;
  *) build="$PWD/$build" ;;
esac
program="$build/app/ui/Quillet"
if [ ! -x "$program" ]; then
  echo "run.sh: $program was not built" >&2
  exit 1
fi

# Qt wants a private runtime folder; root sessions and plain consoles often have none.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "${XDG_RUNTIME_DIR}" ]; then
  export XDG_RUNTIME_DIR="/tmp/runtime-$(id -u)"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 0700 "$XDG_RUNTIME_DIR"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  if ((use_xvfb)); then
    cd "$start_dir"
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$program" "${args[@]}"
  fi
  cat >&2 <<MSG
run.sh: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the
Quillet window cannot be shown. Either
  - run this from a desktop session (or with ssh -X),
  - run "scripts/run.sh --xvfb" to start it under a virtual X server, or
  - capture without a window: $build/cli/quillet-cli -i SAMPLE1 -c 20
MSG
  exit 1
fi

cd "$start_dir"
if [ "$(id -u)" != 0 ]; then
  exec "$program" "${args[@]}"
fi

# As root: the driver host, then Quillet as the invoking user.
user="${SUDO_USER:-}"
[ "$user" = root ] && user=
socket="${QUILLET_DEVHOST_SOCKET:-/run/quillet/devhost.sock}"
if getent group quillet >/dev/null; then
  group=quillet
elif [ -n "$user" ]; then
  group="$(id -gn "$user")"
else
  group=root
fi
# Started as root, the host serves as a user of its own: the installed one, or
# on a machine without the package a user number nobody has.
host_user=quillet-devhost
if ! getent passwd "$host_user" >/dev/null; then
  for candidate in $(seq 61000 61999); do
    getent passwd "$candidate" >/dev/null || { host_user=$candidate; break; }
  done
fi
host_log="$(mktemp -t quillet-devhost.XXXXXX)"
"$build/devhost/quillet-devhost" --socket "$socket" --group "$group" --user "$host_user" \
  2>"$host_log" &
host_pid=$!
stop_host() {
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  rm -f "$host_log"
}
trap stop_host EXIT
# The host's first line says it serves (or why it cannot).
for _ in $(seq 100); do
  grep -q "serving" "$host_log" && break
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.05
done
if ! grep -q "serving" "$host_log"; then
  cat "$host_log" >&2
  echo "run.sh: the driver host did not start; Quillet runs with the driver in its own process" >&2
  "$program" "${args[@]}"
  exit
fi
export QUILLET_DEVHOST="$socket"
if [ -z "$user" ]; then
  "$program" "${args[@]}"
  exit
fi
uid="$(id -u "$user")"
groups="$(id -G "$user" | tr ' ' ',')"
gid_of_group="$(getent group "$group" | cut -d: -f3)"
# The user's own session folders, not root's.
export HOME="$(getent passwd "$user" | cut -d: -f6)"
if [ -d "/run/user/$uid" ]; then
  export XDG_RUNTIME_DIR="/run/user/$uid"
else
  export XDG_RUNTIME_DIR="/tmp/runtime-$uid"
  mkdir -p "$XDG_RUNTIME_DIR"
  chown "$uid" "$XDG_RUNTIME_DIR"
  chmod 0700 "$XDG_RUNTIME_DIR"
fi
unset XDG_CONFIG_HOME XDG_STATE_HOME
setpriv --reuid "$uid" --regid "$(id -g "$user")" --groups "$groups,$gid_of_group" \
  --inh-caps=-all "$program" "${args[@]}"
