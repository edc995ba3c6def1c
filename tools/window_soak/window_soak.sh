#!/usr/bin/env bash
# Launches the game many times on a private Xvfb and closes its settings dialog and a message box
# by keyboard each time, counting how the runs end. Each launch: Return in the dialog; the kit
# refuses to start because this script holds the folder's lock, so the start-failure box comes up;
# Return there too. Every run should end with 255 (-1); an X error ends it with 1.
# Needs: Xvfb, xdotool, x11-utils (apt-get install -y xvfb xdotool x11-utils).
# Usage: tools/window_soak/window_soak.sh path/to/kururina2 [launches] [display number]
set -uo pipefail
game="$(realpath "$1")"
launches="${2:-50}"
display=":${3:-97}"
data="$(dirname "$game")/Data.bin"

work="$(mktemp -d)"
lock=""
Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $lock $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done

cd "$work"
[[ -f "$data" ]] && cp "$data" Data.bin || : > Data.bin
flock .kururina2.lock sleep 100000 &
lock=$!

# A mapped window of the game whose title holds $1; gives up when the game ended or after 60 s.
find_window() {
  local end=$((SECONDS + 60)) w
  while [[ $SECONDS -lt $end ]]; do
    for w in $(xdotool search --classname kururina2 2> /dev/null); do
      if xprop -id "$w" _NET_WM_NAME 2> /dev/null | grep -q "$1" &&
        xwininfo -id "$w" 2> /dev/null | grep -q IsViewable; then
        echo "$w"
        return 0
      fi
    done
    kill -0 "$2" 2> /dev/null || return 1
    sleep 0.05
  done
  return 1
}

declare -A ends
xerrors=0 hung=0
for i in $(seq "$launches"); do
  "$game" > out.txt 2>&1 &
  pid=$!
  for title in 設定 ver; do
    if w=$(find_window "$title" "$pid"); then
      xdotool windowfocus "$w" 2> /dev/null
      xdotool key Return
    fi
  done
  end=$((SECONDS + 30))
  while kill -0 "$pid" 2> /dev/null && [[ $SECONDS -lt $end ]]; do sleep 0.05; done
  if kill -0 "$pid" 2> /dev/null; then
    hung=$((hung + 1))
    kill -9 "$pid"
  fi
  wait "$pid" 2> /dev/null
  code=$?
  ends[$code]=$((${ends[$code]:-0} + 1))
  if grep -q "X Error" out.txt; then
    xerrors=$((xerrors + 1))
    echo "launch $i:"
    grep -A4 "X Error" out.txt
  fi
done
echo "launches $launches, X errors $xerrors, still running after 30 s $hung"
for code in "${!ends[@]}"; do echo "exit code $code: ${ends[$code]}"; done
