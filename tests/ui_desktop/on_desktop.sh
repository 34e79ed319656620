#!/usr/bin/env bash
# Runs a program on a desktop of its own: a virtual X server on a display number it
# picks itself (-displayfd: never one that another run holds), the openbox window
# manager on it, and, when started as root, the program as an ordinary user (uid
# 65534, no groups, no capabilities) with a home and XDG folders of its own in a
# temporary folder that goes afterwards. QUILLET_DESKTOP_SCREEN gives the screen's
# size (default 1024x768).
#
#   tests/ui_desktop/on_desktop.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
screen="${QUILLET_DESKTOP_SCREEN:-1024x768}"
for tool in Xvfb openbox xprop setpriv; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "on_desktop.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

work=$(mktemp -d /tmp/quillet-desktop-XXXXXX)
chmod 0755 "$work"
server=
manager=
cleanup() {
  [ -n "$manager" ] && kill "$manager" 2>/dev/null && wait "$manager" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" 2>"$work/server.log" &
server=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "on_desktop.sh: the X server did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '\n' <"$work/display")"

# The window manager keeps its log and state under the home it is given: the
# temporary folder's, never the caller's.
mkdir -p "$work/manager-home"
HOME="$work/manager-home" XDG_CACHE_HOME="$work/manager-home/cache" \
  XDG_CONFIG_HOME="$work/manager-home/config" XDG_DATA_HOME="$work/manager-home/data" \
  openbox --sm-disable >"$work/manager.log" 2>&1 &
manager=$!
# The manager is up once it has named itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

mkdir -p "$work/home" "$work/config" "$work/state" "$work/runtime" "$work/documents"
chmod 0700 "$work/runtime"
run=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$work/home" "$work/config" "$work/state" "$work/runtime" "$work/documents"
  run=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all)
fi
status=0
"${run[@]}" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
  HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
  XDG_RUNTIME_DIR="$work/runtime" XDG_DOCUMENTS_DIR="$work/documents" QUILLET_DEVHOST=off \
  LANG=C.UTF-8 QUILLET_DESKTOP_SCREEN="$screen" QUILLET_SCRIPT_TRACE="${QUILLET_SCRIPT_TRACE:-0}" \
  ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} "$@" || status=$?
exit "$status"
