#!/usr/bin/env bash
# Installs what is missing, builds the program and starts Quillet capturing from the
# bundled sample adapter (a replay of data/sample.cap), so packets show at once and no
# capture privileges are needed.
#
#   scripts/run.sh            start on the desktop (needs DISPLAY or WAYLAND_DISPLAY)
#   scripts/run.sh --xvfb     start under a virtual X server (nothing is visible)
#   scripts/run.sh -- ARGS    pass ARGS to Quillet instead of "-i SAMPLE1"
#
# QUILLET_BUILD_DIR=DIR builds in DIR instead of the default preset's folder build/.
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
  cmake --build --preset default --target Quillet quillet-cli
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" --target Quillet quillet-cli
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
exec "$program" "${args[@]}"
