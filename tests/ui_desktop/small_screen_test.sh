#!/usr/bin/env bash
# The real program on a handheld-sized screen with a window manager (run through
# on_desktop.sh with QUILLET_DESKTOP_SCREEN=240x320): the main window and the save
# chooser stay whole on the screen, title bar and frame included, so the command bar at
# the window's bottom and the chooser's buttons can be reached.
#
#   small_screen_test.sh QUILLET SAMPLE.cap
set -euo pipefail
program=$1
sample=$2
screen_width=${QUILLET_DESKTOP_SCREEN%x*}
screen_height=${QUILLET_DESKTOP_SCREEN#*x}

"$program" "$sample" &
quillet=$!
trap 'kill "$quillet" 2>/dev/null; wait "$quillet" 2>/dev/null || true' EXIT

# The window (or dialog) named $1 has its whole frame on the screen, within 5 seconds
# (the window manager frames it, then the program fits it).
on_screen() {
  local name=$1 window x y width height
  window=$(timeout 10 xdotool search --sync --onlyvisible --name "$name" | head -1)
  for _ in $(seq 50); do
    # The frame: the window manager's parent of the program's window.
    eval "$(xwininfo -frame -id "$window" | awk '
      /Absolute upper-left X/ {print "x=" $4} /Absolute upper-left Y/ {print "y=" $4}
      /Width:/ {print "width=" $2} /Height:/ {print "height=" $2}')"
    local frame_top=$((y - $(xwininfo -id "$window" | awk '/Relative upper-left Y/ {print $4}')))
    if ((x >= 0 && frame_top >= 0 && x + width <= screen_width && y + height <= screen_height)); then
      echo "$name: ${width}x${height} at $x,$y, frame from $frame_top: on the screen"
      return 0
    fi
    sleep 0.1
  done
  echo "$name: ${width}x${height} at $x,$y (frame from $frame_top) leaves the ${QUILLET_DESKTOP_SCREEN} screen" >&2
  return 1
}

on_screen "Quillet v2.21"
xdotool search --name "Quillet v2.21" windowactivate --sync key ctrl+s
on_screen "Save packets to"
